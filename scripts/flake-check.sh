#!/bin/sh
# Runs every test of the two sanitizer lanes (build-tsan, build-libcxx, as
# scripts/test.sh leaves them) over and over until one fails: first with all
# of the machine's cores, then pinned to two, where timing is tightest.
# Usage: scripts/flake-check.sh [repeats]   (default 10)
set -eu
cd "$(dirname "$0")/.."
repeats="${1:-10}"
export TRELLIN_REQUIRE_ALL_TESTS=1
. scripts/sanitizer-env.sh
for dir in build-tsan build-libcxx; do
  [ -d "$dir" ] || { echo "flake-check: $dir is missing: run scripts/test.sh first" >&2; exit 1; }
done
status=0
for dir in build-tsan build-libcxx; do
  echo "== $dir, $(nproc) cores, until-fail:$repeats"
  scripts/ctest-strict.sh "$dir" -j"$(nproc)" --repeat until-fail:"$repeats" || status=1
  echo "== $dir, pinned to cores 0 and 1, until-fail:$repeats"
  taskset -c 0,1 scripts/ctest-strict.sh "$dir" -j2 --repeat until-fail:"$repeats" || status=1
done
exit "$status"
