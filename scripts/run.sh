#!/bin/sh
# Builds Trellin and runs it. With a desktop (DISPLAY or WAYLAND_DISPLAY set)
# this starts the tray program. Without one it runs the demonstration: the
# simulated household in a private network namespace (needs root), a virtual
# display, a private session bus with a tray watcher, Trellin against them, and
# a short scripted session whose tray output is printed.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trellin trellin-about trellin-sim

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/trellin
fi

echo "run: no display here; running the demonstration against a simulated household"
export TRELLIN_BUILD_DIR="$PWD/build" TRELLIN_SOURCE_DIR="$PWD"
# Discovery runs only inside the private network namespace.
exec scripts/in-netns.sh \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 scripts/demo.py
