#!/bin/sh
# Runs the libFuzzer targets (fuzz/) from the clang + libc++ build.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   each target for SECONDS (default 60), one after another
#   scripts/fuzz.sh --runs N [TARGET...]    each target for exactly N inputs (what CI does)
# Without targets: all of them. The build directory is $TRELLIN_FUZZ_BUILD
# (default build-libcxx, configured with -DTRELLIN_LIBCXX=ON -DTRELLIN_FUZZ=ON).
# Each target keeps its corpus in <build>/fuzz/corpus/<target> (seeded from
# tests/fixtures and fuzz/seeds), its log in <build>/fuzz/logs/<target>.log and
# anything it finds in <build>/fuzz/crashes/<target>/. Exits 1 if any target
# found a crash, a leak or a broken property.
set -eu
cd "$(dirname "$0")/.."
build="${TRELLIN_FUZZ_BUILD:-build-libcxx}"

limit="-max_total_time=60"
label="60 s"
if [ "${1:-}" = "--runs" ]; then
  limit="-runs=$2"; label="$2 runs"; shift 2
elif [ -n "${1:-}" ] && [ "$1" -eq "$1" ] 2>/dev/null; then
  limit="-max_total_time=$1"; label="$1 s"; shift
fi
targets="$*"
if [ -z "$targets" ]; then
  targets="fuzz_ssdp_answer fuzz_device_description fuzz_zone_group_state fuzz_didl fuzz_soap_reply fuzz_settings fuzz_added_speakers fuzz_text fuzz_track_metadata fuzz_last_change"
fi

# Which recorded replies seed which target (by file name prefix).
seeds_of() {
  case "$1" in
    fuzz_ssdp_answer) echo "ssdp_" ;;
    fuzz_device_description) echo "ddesc_" ;;
    fuzz_zone_group_state) echo "zgs_" ;;
    fuzz_didl) echo "browse_ didl_" ;;
    fuzz_soap_reply) echo "soap_ event_ browse_1" ;;
    fuzz_settings) echo "" ;;
    fuzz_added_speakers) echo "" ;;
    fuzz_text) echo "didl_ soap_ zgs_newform_escaped ssdp_" ;;
    fuzz_track_metadata) echo "didl_ soap_GetPositionInfo" ;;
    fuzz_last_change) echo "event_ zgs_oldform_event" ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=""
for t in $targets; do
  bin="$build/fuzz/$t"
  if [ ! -x "$bin" ]; then echo "fuzz: $bin is not built" >&2; exit 2; fi
  corpus="$build/fuzz/corpus/$t"; crashes="$build/fuzz/crashes/$t"; log="$build/fuzz/logs/$t.log"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  for prefix in $(seeds_of "$t"); do
    for f in tests/fixtures/"$prefix"*; do [ -f "$f" ] && cp -n "$f" "$corpus/"; done
  done
  if [ -d "fuzz/seeds/$t" ]; then cp -n fuzz/seeds/"$t"/* "$corpus/"; fi
  echo "== $t ($label)"
  if "$bin" "$limit" -max_len=131072 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "$log" | tr '\n' ' '; echo
  else
    echo "fuzz: $t FAILED, see $log and $crashes/"; tail -n 30 "$log"
    failed="$failed $t"
  fi
done
if [ -n "$failed" ]; then echo "fuzz: failures in:$failed"; exit 1; fi
echo "fuzz: all targets clean"
