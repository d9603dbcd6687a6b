# Sourced by scripts/test.sh and scripts/flake-check.sh: how the sanitizer
# lanes run, so that a repeat run fails exactly where CI would.
# Reports name file and line: llvm-16 (installed with the rest) brings the
# symbolizer, which clang-16 only recommends.
symbolizer=/usr/bin/llvm-symbolizer-16
export ASAN_SYMBOLIZER_PATH="$symbolizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp:external_symbolizer_path=$symbolizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:external_symbolizer_path=$symbolizer"
