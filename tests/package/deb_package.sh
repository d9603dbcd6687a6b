#!/bin/sh
# Makes the Debian package from this build as a user would (cpack), checks it
# as Debian does (lintian: no errors, overrides ignored; appstreamcli: the
# metainfo without errors, warnings or infos), unpacks it and runs the program
# it holds: --version without a display, then a real start on a private bus
# and display, which must start the package's own About companion.
# Usage: tests/package/deb_package.sh <build dir> <version>
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
version="$2"
id=com.vexlo.trellin

for tool in cpack lintian appstreamcli dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "deb_package: $tool is missing (scripts/install-deps.sh installs it)"
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/trellin-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
elapsed() { echo "($(($(date +%s) - started)) s) $*"; }
started=$(date +%s)

# --- build it --------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
deb="$work/out/trellin_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  ls "$work/out"
  echo "FAILED: cpack made no $(basename "$deb")"
  exit 1
fi
elapsed "built $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# Dependencies computed from the binaries.
depends="$(dpkg-deb --field "$deb" Depends)"
for lib in libglib2.0-0 libdbusmenu-glib4 libwebkit2gtk-4.1-0 libgtk-3-0; do
  case "$depends" in
    *"$lib "*|*"$lib,"*|*"$lib") ;;
    *) fail "Depends lacks $lib: $depends" ;;
  esac
done

# --- Debian's checks -----------------------------------------------------------------
# --no-override: an override shipped for an error would not hide it.
echo "--- lintian"
if ! lintian --no-override --fail-on error --display-info "$deb"; then
  fail "lintian reports errors"
fi
elapsed "lintian done"
if dpkg-deb --contents "$deb" | grep -q "usr/share/lintian/overrides"; then
  fail "the package ships lintian overrides"
fi

dpkg-deb -x "$deb" "$work/root"
echo "--- appstreamcli"
if ! appstreamcli validate-tree --no-net --strict "$work/root" ||
   ! appstreamcli validate --no-net --strict "$work/root/usr/share/metainfo/$id.metainfo.xml"; then
  fail "AppStream validation"
fi

# --- what it holds ---------------------------------------------------------------------
for f in usr/bin/trellin usr/libexec/trellin/trellin-about "usr/share/applications/$id.desktop" \
         "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/48x48/apps/$id.png" \
         "usr/share/icons/hicolor/256x256/apps/$id.png" usr/share/doc/trellin/copyright \
         usr/share/doc/trellin/changelog.gz; do
  [ -f "$work/root/$f" ] || fail "missing: /$f"
done
for state in no-connection speaker play pause; do
  for kind in symbolic light; do
    f="usr/share/icons/hicolor/scalable/status/trellin-$state-$kind.svg"
    [ -f "$work/root/$f" ] || fail "missing: /$f"
  done
done
for f in usr/bin/trellin usr/libexec/trellin/trellin-about; do
  if readelf -S "$work/root/$f" | grep -q "\.debug_\|\.symtab"; then fail "/$f is not stripped"; fi
done

# --- run it ------------------------------------------------------------------------------
echo "--- trellin --version"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/trellin" --version 2>&1)" && status=0 || status=$?
echo "$out"
[ "$status" -eq 0 ] || fail "--version ended with status $status"
case "$out" in *"$version"*) ;; *) fail "--version does not name $version" ;; esac

echo "--- the unpacked program starts its own About companion"
TRELLIN_BUILD_DIR="$work/root/usr/bin" TRELLIN_SOURCE_DIR="$source_dir" \
  "$source_dir/scripts/in-netns.sh" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$here/unpacked_about.py" && status=0 || status=$?
if [ "$status" -eq 77 ]; then exit 77; fi
[ "$status" -eq 0 ] || fail "the unpacked program did not start its own About companion"
elapsed "done"

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "deb package: 1 passed, 0 failed"
