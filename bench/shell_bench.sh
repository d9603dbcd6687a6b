#!/bin/sh
# The desktop shell's figures: PSS of the tray program and of its process tree
# (About window shown and hidden), CPU over an idle minute with an active
# target, and the time from a dbusmenu click to the speaker's request. Runs in
# a private network namespace (root), on a virtual display and a private
# session bus, against the simulated household.
# Usage: bench/shell_bench.sh [build dir]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
export TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$PWD"
exec scripts/in-netns.sh xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- sh -c '
  set -eu
  status-notifier-watcher >/dev/null 2>&1 &
  watcher=$!
  "$TRELLIN_BUILD_DIR/bench/bench_shell_click"
  kill $watcher; wait $watcher 2>/dev/null || true
  /usr/bin/python3 "$TRELLIN_SOURCE_DIR/bench/shell_footprint.py"
'
