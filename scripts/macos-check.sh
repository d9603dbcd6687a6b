#!/bin/sh
# The macOS shell, checked on Debian against GNUstep (no Mac here):
#   1. API and ARC check: every .mm of src/platform/macos is compiled by
#      clang-16 with ARC and the macOS runtime, syntax only, against GNUstep's
#      AppKit headers; those on apple_only.txt (which cannot be linked here)
#      also against the declaration layer of tests/macos/apple_declarations;
#      no call Apple deprecated (tests/macos/apple_declarations/deprecated.txt);
#   2. running check: the same files built without ARC on the GNU runtime,
#      linked against GNUstep with the tests of tests/macos, run under Xvfb;
#   3. the whole program: the shell with the core (the libraries of a CMake
#      build, $TRELLIN_CORE_BUILD, default build/) against the simulated
#      household, under Xvfb in a private network namespace.
# Every .mm is listed with what was done to it; a .mm that is not compiled
# fails the lane.
# Usage: scripts/macos-check.sh [build dir]   (default: build-gnustep)
set -eu

# One compile job, "<kind> <file>" (the lane runs them side by side): kind is
# arc (the ARC check), mrc (built without ARC) or test. Each leaves its object
# (mrc, test) or a stamp (arc), and its output in $out/log.
if [ "${1:-}" = "--compile-job" ]; then
  kind="$2"; file="$3"; base="$(basename "$file" .mm)"
  # shellcheck disable=SC2086
  case "$kind" in
    arc) $CXX $common $gnustep_defs $arc_flags "$file" && touch "$out/obj-arc/$base.ok" ;;
    apple) $CXX $common $gnustep_defs $arc_flags $apple_flags "$file" && touch "$out/obj-arc/$base.ok" ;;
    mrc) $CXX $common $gnustep_defs $run_flags -c "$file" -o "$out/obj/$base.o" ;;
    test) $CXX $common $gnustep_defs $run_flags -c "$file" -o "$out/obj/test_$base.o" ;;
    standin) $CXX $common $gnustep_defs $run_flags -c "$file" -o "$out/obj/standin_$base.o" ;;
    e2e) $CXX $common $gnustep_defs $run_flags $core_flags -c "$file" -o "$out/obj/e2e_$base.o" ;;
  esac >"$out/log/$kind-$base.txt" 2>&1
  exit 0
fi

cd "$(dirname "$0")/.."
src="$PWD"
out="${1:-build-gnustep}"
case "$out" in /*) ;; *) out="$src/$out" ;; esac
CXX="${CXX_GNUSTEP:-clang++-16}"

for tool in "$CXX" gnustep-config gcc xvfb-run cmake; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "macos-check: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

# The core as the normal build makes it (gcc and libstdc++, as clang here):
# the end-to-end program links its libraries. Up to date after that build,
# this costs nothing.
core="${TRELLIN_CORE_BUILD:-$src/build}"
case "$core" in /*) ;; *) core="$src/$core" ;; esac
if [ ! -f "$core/CMakeCache.txt" ]; then
  echo "macos-check: no CMake build of the core in $core (configure one, or set TRELLIN_CORE_BUILD)" >&2
  exit 1
fi
jobs="$(nproc)"
if [ "$jobs" -gt 8 ]; then jobs=8; fi
if ! cmake --build "$core" -j"$jobs" --target trellin_app_run trellin_simlib >"$core/macos-check-core.log" 2>&1; then
  cat "$core/macos-check-core.log" >&2
  echo "macos-check: the core did not build in $core" >&2
  exit 1
fi
# The core's headers mean the same here only with the core's own definitions.
core_flags="-I$src/tools $(sed -n 's/^CXX_DEFINES = //p' "$core/src/app/CMakeFiles/trellin_app_run.dir/flags.make" |
  tr ' ' '\n' | grep '^-D' | grep -v '^-DTRELLIN_VERSION=' | tr '\n' ' ')"
if grep -q -- '-DNDEBUG' "$core/src/app/CMakeFiles/trellin_app_run.dir/flags.make"; then core_flags="$core_flags -DNDEBUG"; fi

rm -rf "$out"
mkdir -p "$out/shim/objc" "$out/obj-arc" "$out/obj"

# GNUstep on Debian sits on gcc's Objective-C runtime; clang finds that
# runtime's headers and library in gcc's own directories.
gcc_include="$(gcc -print-file-name=include)"
gcc_lib="$(dirname "$(gcc -print-file-name=libobjc.so)")"

# Two headers of gcc's runtime as the ARC check needs them: GNUstep asks for a
# blocks runtime header whenever the compiler has blocks, and the runtime's
# inline object_getClass reads the object's class through `id`, which the
# macOS runtime's `id` does not allow (and ARC wants bridged casts and
# explicit ownership in its declarations).
cat > "$out/shim/objc/blocks_runtime.h" <<'EOF'
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
void* _Block_copy(const void*);
void _Block_release(const void*);
#ifdef __cplusplus
}
#endif
EOF
sed -e 's/return object->class_pointer;/return ((struct objc_object *)(__bridge void *)object)->class_pointer;/' \
    -e 's|#include "\(.*\)"|#include <objc/\1>|' \
    -e 's/Protocol \*\*/Protocol * __unsafe_unretained */g' \
    "$gcc_include/objc/runtime.h" > "$out/shim/objc/runtime.h"
if ! grep -q '__bridge void \*)object)->class_pointer' "$out/shim/objc/runtime.h"; then
  echo "macos-check: $gcc_include/objc/runtime.h is not the one this lane adjusts" >&2
  exit 1
fi

gnustep_defs="-DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1 -DGNU_GUI_LIBRARY=1 -DGNU_RUNTIME=1"
# clang 16 reports the concepts of C++20's first drafts, for which libstdc++ 12
# hides std::expected (the core's Result); it compiles the header as it is.
cxx_std="-std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L"
common="$cxx_std -Wall -Wextra -Werror -Wno-unused-parameter -I$src/src -I$src/tests"
arc_flags="-fobjc-runtime=macosx-14.0 -fobjc-arc -fblocks -fsyntax-only -Werror=objc-method-access -I$out/shim -I/usr/include/GNUstep -isystem $gcc_include"
# The Apple-only files are checked the same way against a declaration layer of
# Apple's frameworks (tests/macos/apple_declarations): they cannot be linked here.
# The quotes of the two string macros are meant to reach the compiler as they are.
# shellcheck disable=SC2089,SC2090
apple_flags="-I$src/tests/macos/apple_declarations -include $src/tests/macos/apple_declarations/appkit_blocks.h $(pkg-config --cflags glib-2.0) -DTRELLIN_VERSION=\"0\" -DTRELLIN_WEBSITE_URL=\"https://example.invalid/\""
run_flags="-fobjc-runtime=gcc -fconstant-string-class=NSConstantString -fobjc-exceptions -fexceptions -g -O0 -I/usr/include/GNUstep -isystem $gcc_include"

apple_only="$src/src/platform/macos/apple_only.txt"
is_apple_only() {
  grep -qx "$(basename "$1")" "$apple_only"
}

mkdir -p "$out/log"
jobs_list="$out/jobs.txt"
: >"$jobs_list"
for file in "$src"/src/platform/macos/*.mm; do
  if is_apple_only "$file"; then
    printf 'apple %s\n' "$file" >>"$jobs_list"
  else
    printf 'arc %s\nmrc %s\n' "$file" "$file" >>"$jobs_list"
  fi
done
for file in "$src"/tests/macos/*.mm; do printf 'test %s\n' "$file" >>"$jobs_list"; done
for file in "$src"/tests/macos/stand_ins/*.mm; do printf 'standin %s\n' "$file" >>"$jobs_list"; done
for file in "$src"/tests/macos/end_to_end/*.mm; do printf 'e2e %s\n' "$file" >>"$jobs_list"; done
# shellcheck disable=SC2090
export CXX common gnustep_defs arc_flags apple_flags run_flags core_flags out
# At most eight compiles at once (above): the machine may be shared.
xargs -P "$jobs" -L 1 "$0" --compile-job <"$jobs_list" || true

failed=0
for file in "$src"/src/platform/macos/*.mm; do
  base="$(basename "$file" .mm)"
  name="src/platform/macos/$base.mm"
  if is_apple_only "$file" && [ -f "$out/obj-arc/$base.ok" ]; then
    cat "$out/log/apple-$base.txt"
    echo "macos-check: $name: ARC check against the declaration layer (linked on a Mac only)"
  elif is_apple_only "$file"; then
    cat "$out/log/apple-$base.txt" >&2
    echo "macos-check: $name: FAILED the ARC check against the declaration layer" >&2
    failed=1
  elif [ ! -f "$out/obj-arc/$base.ok" ]; then
    cat "$out/log/arc-$base.txt" >&2
    echo "macos-check: $name: FAILED the ARC check" >&2
    failed=1
  elif [ ! -f "$out/obj/$base.o" ]; then
    cat "$out/log/mrc-$base.txt" >&2
    echo "macos-check: $name: FAILED to build without ARC" >&2
    failed=1
  else
    cat "$out/log/arc-$base.txt" "$out/log/mrc-$base.txt"
    echo "macos-check: $name: ARC check, built without ARC"
  fi
done
test_objects=""
for file in "$src"/tests/macos/*.mm; do
  base="$(basename "$file" .mm)"
  if [ -f "$out/obj/test_$base.o" ]; then
    cat "$out/log/test-$base.txt"
    echo "macos-check: tests/macos/$base.mm: built"
    test_objects="$test_objects $out/obj/test_$base.o"
  else
    cat "$out/log/test-$base.txt" >&2
    echo "macos-check: tests/macos/$base.mm: FAILED to build" >&2
    failed=1
  fi
done

standin_objects=""
for file in "$src"/tests/macos/stand_ins/*.mm; do
  base="$(basename "$file" .mm)"
  if [ -f "$out/obj/standin_$base.o" ]; then
    cat "$out/log/standin-$base.txt"
    echo "macos-check: tests/macos/stand_ins/$base.mm: built"
    standin_objects="$standin_objects $out/obj/standin_$base.o"
  else
    cat "$out/log/standin-$base.txt" >&2
    echo "macos-check: tests/macos/stand_ins/$base.mm: FAILED to build" >&2
    failed=1
  fi
done

e2e_objects=""
for file in "$src"/tests/macos/end_to_end/*.mm; do
  base="$(basename "$file" .mm)"
  if [ -f "$out/obj/e2e_$base.o" ]; then
    cat "$out/log/e2e-$base.txt"
    echo "macos-check: tests/macos/end_to_end/$base.mm: built"
    e2e_objects="$e2e_objects $out/obj/e2e_$base.o"
  else
    cat "$out/log/e2e-$base.txt" >&2
    echo "macos-check: tests/macos/end_to_end/$base.mm: FAILED to build" >&2
    failed=1
  fi
done

# Files built against GNUstep hold no weak references: the GNU runtime build
# would take them without complaint and without meaning.
for file in "$src"/src/platform/macos/*.mm "$src"/src/platform/macos/*.h; do
  if ! is_apple_only "$file" && grep -n '__weak\|\bweak\b' "$file" | grep -v '^[0-9]*: *//' >&2; then
    echo "macos-check: $file: weak references are for the Apple-only files" >&2
    failed=1
  fi
done

# No call or constant that Apple deprecated (GNUstep's headers do not say so).
deprecated="$src/tests/macos/apple_declarations/deprecated.txt"
grep -v '^#' "$deprecated" >"$out/deprecated.txt"
while read -r name page; do
  for file in "$src"/src/platform/macos/*.mm "$src"/src/platform/macos/*.h; do
    case "$file" in */gnustep_compat.h) continue ;; esac
    if grep -nw "$name" "$file" >&2; then
      echo "macos-check: $file: $name is deprecated ($page)" >&2
      failed=1
    fi
  done
done <"$out/deprecated.txt"

# Every file named on the Apple-only list exists: a renamed file cannot hide there.
for listed in $(grep -v '^#' "$apple_only"); do
  if [ ! -f "$src/src/platform/macos/$listed" ]; then
    echo "macos-check: apple_only.txt names $listed, which does not exist" >&2
    failed=1
  fi
done

# Every .mm in the tree is one of the above.
for file in $(cd "$src" && git ls-files --cached --others --exclude-standard '*.mm'); do
  case "$file" in
    src/platform/macos/*.mm | tests/macos/*.mm) ;;  # tests/macos/stand_ins too
    *) echo "macos-check: $file is neither built here nor on the Apple-only list" >&2; failed=1 ;;
  esac
done
if [ "$failed" -ne 0 ]; then exit 1; fi

# shellcheck disable=SC2086
$CXX $cxx_std -c "$src/src/common/utf8.cpp" -I"$src/src" -o "$out/obj/utf8.o"
# The shell's files that need an Apple-only framework are not linked: the
# tests drive the renderer, the status item and the scroll filter.
# shellcheck disable=SC2086
$CXX -o "$out/test_macos_shell" $test_objects \
  "$out/obj/menu_renderer.o" "$out/obj/main_menu.o" "$out/obj/app_delegate.o" "$out/obj/status_item.o" "$out/obj/status_click.o" "$out/obj/scroll_filter.o" \
  "$out/obj/ns_text.o" "$out/obj/login_item_state.o" "$out/obj/main_thread.o" "$out/obj/utf8.o" \
  -L"$gcc_lib" -lgtest -lpthread -lgnustep-gui -lgnustep-base -lobjc

# The shell itself, every file of it that GNUstep can build, with the
# Apple-only files' stand-ins (tests/macos/stand_ins) in their place.
# shellcheck disable=SC2086
$CXX $cxx_std -c "$src/src/log/log.cpp" -I"$src/src" -o "$out/obj/log.o"
shell_objects=""
for file in "$src"/src/platform/macos/*.mm; do
  if ! is_apple_only "$file"; then shell_objects="$shell_objects $out/obj/$(basename "$file" .mm).o"; fi
done
# shellcheck disable=SC2086
$CXX -o "$out/test_appkit_shell" "$out/obj/test_test_main.o" "$out/obj/test_gnustep_fill_ins.o" $standin_objects \
  $shell_objects "$out/obj/utf8.o" "$out/obj/log.o" \
  -L"$gcc_lib" -lgtest -lspdlog -lfmt -lpthread -lgnustep-gui -lgnustep-base -lobjc

# The whole program: the same shell and stand-ins with the core's libraries
# and the simulated household's.
# shellcheck disable=SC2086
$CXX $cxx_std -c "$src/tests/private_network_guard.cpp" -o "$out/obj/private_network_guard.o"
# shellcheck disable=SC2086
$CXX -o "$out/test_appkit_core" "$out/obj/test_test_main.o" "$out/obj/test_gnustep_fill_ins.o" \
  "$out/obj/standin_stand_ins.o" "$out/obj/standin_status_bar.o" \
  $shell_objects $e2e_objects "$out/obj/private_network_guard.o" \
  "$core/tools/sim/libtrellin_simlib.a" "$core/src/app/libtrellin_app_run.a" "$core/src/app/libtrellin_app_commands.a" \
  "$core/src/app/libtrellin_app_household.a" "$core/src/app/libtrellin_app_core.a" "$core/src/app/libtrellin_app_view.a" \
  "$core/src/app/libtrellin_app_model.a" "$core/src/libtrellin_config.a" "$core/src/libtrellin_sonos.a" \
  "$core/src/libtrellin_common.a" "$core/src/libtrellin_log.a" \
  -L"$gcc_lib" -lgtest -lpng -lz -lboost_url -lexpat -lspdlog -lfmt -lpthread -lgnustep-gui -lgnustep-base -lobjc

# GNUstep keeps its defaults and a notification daemon per user: a home of
# their own keeps this run from touching the user's.
home="$out/home"
mkdir -p "$home"
echo "macos-check: running the tests under Xvfb"
for program in test_macos_shell test_appkit_shell; do
  set +e
  HOME="$home" GNUSTEP_USER_ROOT="$home/GNUstep" \
    timeout 120 xvfb-run -a "$out/$program" --gtest_brief=1 >"$out/$program.log" 2>&1
  status=$?
  set -e
  # GNUstep's font back end complains once per style on a bare X server.
  grep -v 'Failed to determine offsets for style' "$out/$program.log" || true
  if [ "$status" -ne 0 ]; then
    echo "macos-check: $program failed (status $status)" >&2
    exit 1
  fi
done

# The whole program searches: in a private network namespace only.
set +e
HOME="$home" GNUSTEP_USER_ROOT="$home/GNUstep" \
  timeout 120 "$src/scripts/in-netns.sh" xvfb-run -a "$out/test_appkit_core" --gtest_brief=1 >"$out/test_appkit_core.log" 2>&1
status=$?
set -e
grep -v 'Failed to determine offsets for style' "$out/test_appkit_core.log" || true
if [ "$status" -eq 77 ]; then
  echo "macos-check: test_appkit_core SKIPPED: no private network namespace here (needs root)" >&2
elif [ "$status" -ne 0 ]; then
  echo "macos-check: test_appkit_core failed (status $status)" >&2
  exit 1
fi
echo "macos-check: passed"
