#!/bin/sh
# Runs ctest in a build directory and fails when a test failed or did not run.
# ctest itself exits 0 when tests are skipped (exit code 77) or disabled: a
# runner without rights to make network namespaces would pass with every
# end-to-end suite skipped. GoogleTest cases that skip by design (root-only or
# Debug-only checks) do not make their binary skip and are not affected.
# Usage: scripts/ctest-strict.sh <build dir> [ctest options...]
set -eu
dir="$1"; shift
log="$dir/ctest-output.log"
status_file="$dir/ctest-status"
rm -f "$status_file"
# A pipeline's status is tee's: ctest's own goes through a file.
{ status=0; ctest --test-dir "$dir" --output-on-failure "$@" || status=$?; echo "$status" >"$status_file"; } 2>&1 |
  tee "$log"
status="$(cat "$status_file" 2>/dev/null || echo 1)"
if grep -q "tests did not run:" "$log"; then
  echo "ctest-strict: tests that did not run count as failed here:" >&2
  sed -n '/tests did not run:/,/^$/p' "$log" | sed 1d >&2
  exit 1
fi
exit "$status"
