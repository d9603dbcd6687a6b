#!/bin/sh
# Makes an installed Trellin.app run on a Mac without Homebrew: every library
# a binary of the bundle links from outside macOS itself is copied into
# Contents/Frameworks (and what those link, in turn), each reference to it is
# rewritten to @executable_path/../Frameworks, rpaths into Homebrew go, and the
# bundle is signed ad hoc afterwards (rewriting invalidates a signature).
# Then it checks the result and fails when a binary still names Homebrew or a
# library needs a newer macOS than the bundle's LSMinimumSystemVersion.
# macOS only (otool, install_name_tool, codesign, plutil).
# Usage: scripts/macos-bundle.sh <path to Trellin.app>
set -eu

app="${1:?usage: macos-bundle.sh <path to Trellin.app>}"
contents="$app/Contents"
frameworks="$contents/Frameworks"
minimum="$(plutil -extract LSMinimumSystemVersion raw "$contents/Info.plist")"
brew_prefix="$(brew --prefix 2>/dev/null || echo /opt/homebrew)"
mkdir -p "$frameworks"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# "<copy in the bundle> <where it came from>", one a line: the queue of
# binaries still to walk, and the libraries already copied.
: >"$work/queue"
: >"$work/copied"

is_macho() {
  file -b "$1" | grep -q 'Mach-O'
}

# The libraries that `binary` links, its own install name left out.
linked_libraries() {
  own_id="$(otool -D "$1" | sed -n 2p)"
  otool -L "$1" | sed -n '2,$p' | awk '{print $1}' | while read -r library; do
    [ "$library" = "$own_id" ] || echo "$library"
  done
}

# Whether macOS itself provides `library` (or it is already in the bundle).
is_system_or_bundled() {
  case "$1" in
    /usr/lib/* | /System/* | @executable_path/../Frameworks/*) return 0 ;;
    *) return 1 ;;
  esac
}

# The file that `library`, as `origin` (the original file of the binary that
# links it) names it, is: @rpath and @loader_path are looked up beside the
# origin and in Homebrew's lib directory.
resolve() {
  library="$1"; origin="$2"
  case "$library" in
    @rpath/* | @loader_path/*)
      name="${library#*/}"
      for dir in "$(dirname "$origin")" "$brew_prefix/lib"; do
        if [ -f "$dir/$name" ]; then echo "$dir/$name"; return 0; fi
      done
      echo "macos-bundle: cannot find $library (linked by $origin)" >&2
      return 1 ;;
    *) echo "$library" ;;
  esac
}

for binary in "$contents"/MacOS/*; do
  if is_macho "$binary"; then echo "$binary $binary" >>"$work/queue"; fi
done

while [ -s "$work/queue" ]; do
  read -r binary origin <"$work/queue"
  sed -i '' 1d "$work/queue"
  linked_libraries "$binary" >"$work/linked"
  while read -r library; do
    if is_system_or_bundled "$library"; then continue; fi
    source_file="$(resolve "$library" "$origin")"
    name="$(basename "$source_file")"
    bundled="$frameworks/$name"
    if ! grep -q "^$bundled " "$work/copied"; then
      cp -L "$source_file" "$bundled"
      chmod u+w "$bundled"
      install_name_tool -id "@executable_path/../Frameworks/$name" "$bundled"
      echo "$bundled $source_file" >>"$work/copied"
      echo "$bundled $source_file" >>"$work/queue"
      echo "macos-bundle: $name from $source_file"
    fi
    install_name_tool -change "$library" "@executable_path/../Frameworks/$name" "$binary"
  done <"$work/linked"
  # Search paths into Homebrew (a build's rpaths) would still reach it.
  otool -l "$binary" | awk '/cmd LC_RPATH/ {getline; getline; print $2}' | while read -r rpath; do
    case "$rpath" in
      "$brew_prefix"/* | /usr/local/*) install_name_tool -delete_rpath "$rpath" "$binary" ;;
    esac
  done
done

# Signed ad hoc, the libraries before the bundle that holds them.
for library in "$frameworks"/*; do
  if [ -f "$library" ]; then codesign --force --sign - "$library"; fi
done
codesign --force --sign - "$app"
codesign --verify --deep --strict "$app"

# The minimum macOS that a binary was built for: LC_BUILD_VERSION's minos,
# or LC_VERSION_MIN_MACOSX's version in older binaries.
minimum_macos() {
  otool -l "$1" | awk '
    /cmd LC_BUILD_VERSION/ { build = 1 }
    /cmd LC_VERSION_MIN_MACOSX/ { old = 1 }
    build && $1 == "minos" { print $2; exit }
    old && $1 == "version" { print $2; exit }'
}

# Whether version $1 is above version $2 (dotted numbers).
version_above() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    na = split(a, x, "."); nb = split(b, y, ".")
    for (i = 1; i <= (na > nb ? na : nb); i++) {
      if ((x[i] + 0) > (y[i] + 0)) exit 0
      if ((x[i] + 0) < (y[i] + 0)) exit 1
    }
    exit 1 }'
}

find "$contents" -type f >"$work/files"
failed=0
while read -r binary; do
  if ! is_macho "$binary"; then continue; fi
  if otool -L "$binary" | sed -n '2,$p' | grep -e "$brew_prefix/" -e '/usr/local/' >&2; then
    echo "macos-bundle: $binary still links a library outside the bundle" >&2
    failed=1
  fi
  if otool -l "$binary" | awk '/cmd LC_RPATH/ {getline; getline; print $2}' | grep -e "$brew_prefix/" -e '/usr/local/' >&2; then
    echo "macos-bundle: $binary still searches outside the bundle" >&2
    failed=1
  fi
  needs="$(minimum_macos "$binary")"
  if [ -z "$needs" ]; then
    echo "macos-bundle: $binary names no minimum macOS" >&2
    failed=1
  elif version_above "$needs" "$minimum"; then
    echo "macos-bundle: $binary needs macOS $needs, above the bundle's $minimum" >&2
    failed=1
  else
    echo "macos-bundle: $binary: macOS $needs"
  fi
done <"$work/files"
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "macos-bundle: $app is self-contained"
