#!/bin/sh
# Runs one class of the shell's end-to-end tests the way a desktop runs the
# program: a private network namespace (the simulated household on loopback),
# a virtual X display and a private session bus.
# Usage: tests/shell/e2e/run.sh [<test file>.py] <TestClass>   (needs root for the namespace)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
script="$here/test_shell_e2e.py"
case "${1:-}" in
  *.py) script="$here/$1"; shift ;;
esac
exec "$here/../../../scripts/in-netns.sh" \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$script" "$@"
