#!/bin/sh
# The tray walk-through in real panels, by hand (not in CI): icon contrast
# against the panel, first right-click menu complete, a left click and three
# wheel notches reaching the speaker, the About window's name. Each run starts
# its own display server, session bus and network namespace, so everything it
# starts ends with it.
# Screenshots land in build/screenshots; record the figures in docs/desktops.md.
#
# Usage: scripts/desktops.sh [xfce-light|xfce-dark|waybar|plasma-light|plasma-dark|gnome|lxqt|lxqt-light|lxqt-dark|all]   (root; after a build)
#
# xfce4-panel runs test_xfce_panel.py; the heavy hosts run walk_hosts.py.
# They are not in CI nor in install-deps.sh; on a development machine:
#   apt-get install gnome-shell gnome-shell-extension-appindicator gnome-screenshot \
#                   plasma-desktop plasma-workspace sway waybar grim lxqt-panel \
#                   lxqt-themes lxqt-theme-debian papirus-icon-theme
# sway refuses root: its walk-through runs as the unprivileged user
# $TRELLIN_DESKTOP_USER (default trellin-desktops, created when missing).
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELLIN_BUILD_DIR:-$here/build}"
export TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$here"

run_xfce() {
  echo "== xfce4-panel, $1 theme"
  if [ "$1" = dark ]; then export TRELLIN_XFCE_DARK=1; else unset TRELLIN_XFCE_DARK; fi
  "$here/tests/shell/e2e/run.sh" test_xfce_panel.py XfcePanelTest 2>&1 | grep -E "^xfce |^OK|FAIL|Error" || true
}

shots="$build/screenshots"
e2e="$here/tests/shell/e2e"

# Runs walk_hosts.py <host> as <user> in a private network namespace and on a
# private session bus; screenshots and the hosts' logs come back to $shots.
walk_as() {
  user="$1"; host="$2"; shift 2   # then: a wrapper such as xvfb-run, or nothing
  status=0
  tmp="$(mktemp -d /tmp/hosts-walk-XXXXXX)"
  mkdir -p "$tmp/shots" "$tmp/logs" "$shots"
  chown -R "$user" "$tmp"
  echo "== $host"
  "$here/scripts/in-netns.sh" runuser -u "$user" -- env -i PATH="${extra_path:+$extra_path:}$PATH" HOME="$tmp" TMPDIR="$tmp" \
    LANG=C.UTF-8 XDG_DATA_DIRS="${data_dirs:-/usr/local/share:/usr/share}" TRELLIN_BUILD_DIR="$build" TRELLIN_SOURCE_DIR="$here" \
    TRELLIN_SCREENSHOTS="$tmp/shots" TRELLIN_HOST_LOGS="$tmp/logs" \
    "$@" dbus-run-session -- /usr/bin/python3 "$e2e/walk_hosts.py" "$host" || status=$?
  cp "$tmp/shots/"*.png "$shots/" 2>/dev/null || true
  mkdir -p "$shots/logs" && cp "$tmp/logs/"* "$shots/logs/" 2>/dev/null || true
  rm -rf "$tmp"
  return "$status"
}

desktop_user() {
  user="${TRELLIN_DESKTOP_USER:-trellin-desktops}"
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  echo "$user"
}

run_waybar() { walk_as "$(desktop_user)" waybar; }
# GNOME names a window's application by its installed .desktop file: the
# Shell sees the program installed into a temporary prefix.
run_gnome() {
  prefix="$(mktemp -d /tmp/hosts-prefix-XXXXXX)" && chmod 755 "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  # GLib lists a .desktop file only when its Exec is found on PATH.
  extra_path="$prefix/bin" data_dirs="$prefix/share:/usr/local/share:/usr/share" walk_as "$(desktop_user)" gnome || status=$?
  rm -rf "$prefix"
  return "$status"
}
run_plasma() { walk_as "$(desktop_user)" "plasma-$1" xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp"; }
# lxqt: no theme (a black panel); lxqt-light: Clearlooks; lxqt-dark: Debian's theme.
run_lxqt() { walk_as "$(desktop_user)" "$1" xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp"; }

case "${1:-all}" in
  xfce-light) run_xfce light ;;
  xfce-dark) run_xfce dark ;;
  waybar) run_waybar ;;
  plasma-light) run_plasma light ;;
  plasma-dark) run_plasma dark ;;
  gnome) run_gnome ;;
  lxqt|lxqt-light|lxqt-dark) run_lxqt "$1" ;;
  all) run_xfce light; run_xfce dark; run_waybar || true; run_plasma light || true; run_plasma dark || true; run_gnome || true
       run_lxqt lxqt || true; run_lxqt lxqt-light || true; run_lxqt lxqt-dark || true ;;
  *) echo "usage: $0 [xfce-light|xfce-dark|waybar|plasma-light|plasma-dark|gnome|lxqt|lxqt-light|lxqt-dark|all]" >&2; exit 2 ;;
esac
