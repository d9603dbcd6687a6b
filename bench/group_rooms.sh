#!/bin/sh
# Group Rooms: click to the new grouping in the menu (bench/group_rooms.py).
# Runs in a private network namespace (root), on a virtual display and a
# private session bus.
# Usage: bench/first_start.sh [build dir]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
export TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$PWD"
exec scripts/in-netns.sh xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- \
  /usr/bin/python3 "$TRELLIN_SOURCE_DIR/bench/group_rooms.py"
