#!/bin/sh
# The very first start's time to rooms in the menu (bench/first_start.py).
# Runs in a private network namespace (root), on a virtual display and a
# private session bus.
# Usage: bench/first_start.sh [build dir]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
export TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$PWD"
exec scripts/in-netns.sh xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- \
  /usr/bin/python3 "$TRELLIN_SOURCE_DIR/bench/first_start.py"
