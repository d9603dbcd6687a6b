#!/bin/sh
# Installs the build into a temporary prefix and checks what desktops look
# for there: the menu entry whose name the About window's class matches, the
# software centres' metainfo, the application icon they name, and the tray's
# symbolic icons.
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

id=com.vexlo.trellin
desktop="share/applications/$id.desktop"
expect_file bin/trellin
expect_file libexec/trellin/trellin-about
expect_file "$desktop"
expect_line "$desktop" "Name=Trellin"
expect_line "$desktop" "Icon=$id"
# The About window's WM_CLASS / application id (see about_app.cpp).
expect_line "$desktop" "StartupWMClass=$id"
expect_file "share/metainfo/$id.metainfo.xml"
expect_line "share/metainfo/$id.metainfo.xml" "  <id>$id</id>"
expect_line "share/metainfo/$id.metainfo.xml" "  <launchable type=\"desktop-id\">$id.desktop</launchable>"
expect_file "share/icons/hicolor/48x48/apps/$id.png"
expect_file "share/icons/hicolor/256x256/apps/$id.png"
expect_file share/doc/trellin/copyright
for state in no-connection speaker play pause; do
  expect_file "share/icons/hicolor/scalable/status/trellin-$state-symbolic.svg"
  expect_file "share/icons/hicolor/scalable/status/trellin-$state-light.svg"
done
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "install layout: 1 passed, 0 failed"
