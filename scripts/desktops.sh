#!/bin/sh
# The tray walk-through in real panels, by hand (not in CI): icon contrast
# against the panel, first right-click menu complete, a left click and three
# wheel notches reaching the speaker. Each run starts its own X display,
# session bus and network namespace, so everything it starts ends with it.
# Screenshots land in build/screenshots; record the figures in docs/desktops.md.
#
# Usage: scripts/desktops.sh [xfce-light|xfce-dark|all]   (root; after a build)
#
# Hosts: xfce4-panel only, for now. GNOME Shell (headless, AppIndicator
# extension), Plasma and sway+waybar are installed by
#   apt-get install gnome-shell gnome-shell-extension-appindicator gnome-screenshot \
#                   plasma-desktop plasma-workspace sway waybar
# but their walk-through is not scripted yet (see docs/desktops.md).
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELLIN_BUILD_DIR:-$here/build}"
export TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$here"

run_xfce() {
  echo "== xfce4-panel, $1 theme"
  if [ "$1" = dark ]; then export TRELLIN_XFCE_DARK=1; else unset TRELLIN_XFCE_DARK; fi
  "$here/tests/shell/e2e/run.sh" test_xfce_panel.py XfcePanelTest 2>&1 | grep -E "^xfce |^OK|FAIL|Error" || true
}

case "${1:-all}" in
  xfce-light) run_xfce light ;;
  xfce-dark) run_xfce dark ;;
  all) run_xfce light; run_xfce dark ;;
  *) echo "usage: $0 [xfce-light|xfce-dark|all]" >&2; exit 2 ;;
esac
