#!/bin/sh
# Broken replies against the client and the tray: the time each request takes
# beyond its limit and the bytes it reads (bench_hostile), then the tray's PSS
# while every player sends each kind of broken reply (hostile_footprint.py).
# Runs in a private network namespace (root), on a virtual display and a
# private session bus, against the simulated household.
# Usage: bench/hostile_bench.sh [build dir]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
"$build/bench/bench_hostile"
export TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$PWD"
exec scripts/in-netns.sh xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- sh -c '
  set -eu
  /usr/bin/python3 "$TRELLIN_SOURCE_DIR/bench/hostile_footprint.py"
'
