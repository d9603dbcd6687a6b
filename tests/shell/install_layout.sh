#!/bin/sh
# Installs the build into a temporary prefix and checks what desktops look
# for there: the menu entry whose name the About window's class matches, the
# application icon it names, and the tray's symbolic icons.
# Usage: tests/shell/install_layout.sh <build dir>
set -eu
build="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/desktops-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect_file() {
  if [ ! -f "$prefix/$1" ]; then echo "missing: $1"; failed=1; fi
}
expect_line() {
  if ! grep -qx "$2" "$prefix/$1"; then echo "$1 lacks the line: $2"; failed=1; fi
}

expect_file bin/trellin
expect_file libexec/trellin/trellin-about
expect_file share/applications/trellin.desktop
expect_line share/applications/trellin.desktop "Name=Trellin"
expect_line share/applications/trellin.desktop "Icon=trellin"
# The About window's WM_CLASS / application id (see about_app.cpp).
expect_line share/applications/trellin.desktop "StartupWMClass=trellin"
expect_file share/icons/hicolor/48x48/apps/trellin.png
expect_file share/icons/hicolor/256x256/apps/trellin.png
for state in no-connection speaker play pause; do
  expect_file "share/icons/hicolor/scalable/status/trellin-$state-symbolic.svg"
done
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "install layout: 1 passed, 0 failed"
