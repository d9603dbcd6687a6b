#!/bin/sh
# Builds Trellin and passes every test, the way CI does:
#   1. the normal build (program, simulator, desktop shell) and all its tests;
#   2. the macOS shell against GNUstep (with the core of 1.);
#   3. the protocol and core tests under ThreadSanitizer;
#   4. clang + libc++ (the standard library a macOS build uses): the same
#      tests under AddressSanitizer + UndefinedBehaviorSanitizer, and every
#      fuzz target for a fixed number of inputs (scripts/fuzz.sh runs longer).
#      The fuzz targets need this build's instrumentation anyway, so it is
#      the one AddressSanitizer lane: a second one with gcc and libstdc++
#      would build everything again to run the same tests.
# Sanitizer builds are Debug builds, so the strand checks are on too.
# Tests that need a private network namespace run as root. Every test must run:
# one that cannot make its namespace fails instead of counting as skipped, and
# a test that did not run fails the whole run (scripts/ctest-strict.sh).
# Usage: scripts/test.sh [--quick]   (--quick: the normal build only)
set -eu
cd "$(dirname "$0")/.."
jobs="$(nproc)"
started="$(date +%s)"
lane() { echo "== [$(( $(date +%s) - started )) s] $*"; }
export TRELLIN_REQUIRE_ALL_TESTS=1

scripts/install-deps.sh

# Ninja, where the build directory is new: a target's files compile while the
# libraries it links are still being built (with Makefiles each library waits
# for the last file of the one before), so a small machine's cores stay busy.
# A directory configured earlier keeps its generator.
generator() { if [ ! -f "$1/CMakeCache.txt" ]; then echo "-G Ninja"; fi; }

lane "normal build and tests"
cmake $(generator build) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIN_DEBUG_INFO=lines
cmake --build build -j"$jobs"
scripts/ctest-strict.sh build -j"$jobs"

if [ "${1:-}" = "--quick" ]; then exit 0; fi

lane "build-gnustep: the macOS shell against GNUstep (ARC check; its tests and the whole program under Xvfb)"
scripts/macos-check.sh build-gnustep

sanitized() {
  dir="$1"; shift
  lane "$dir: $*"
  cmake $(generator "$dir") -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTRELLIN_DEBUG_INFO=lines -DTRELLIN_BUILD_BENCH=OFF "$@"
  cmake --build "$dir" -j"$jobs"
  scripts/ctest-strict.sh "$dir" -j"$jobs"
}

. scripts/sanitizer-env.sh
sanitized build-tsan -DTRELLIN_SANITIZE=thread

lane "build-libcxx: clang-16 + libc++ under AddressSanitizer + UBSan, fuzz targets"
CC=clang-16 CXX=clang++-16 cmake $(generator build-libcxx) -S . -B build-libcxx -DCMAKE_BUILD_TYPE=Debug -DTRELLIN_DEBUG_INFO=lines \
  -DTRELLIN_LIBCXX=ON -DTRELLIN_FUZZ=ON -DTRELLIN_SANITIZE=address,undefined
# One fuzz target first: a broken fuzzing toolchain shows in a minute, not after the whole build.
cmake --build build-libcxx -j"$jobs" --target fuzz_settings
cmake --build build-libcxx -j"$jobs"
scripts/ctest-strict.sh build-libcxx -j"$jobs"
lane "fuzz targets"
scripts/fuzz.sh --runs 10000

lane "all tests passed"
