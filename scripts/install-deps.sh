#!/bin/sh
# Installs the Debian 12 packages Trellin needs to build, test and run.
# Idempotent: packages already present are left alone. Needs root (or sudo).
set -eu

PACKAGES="
  build-essential cmake ninja-build mold pkg-config git ca-certificates
  libboost1.81-dev libboost-url1.81-dev
  libexpat1-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libglib2.0-dev libglib2.0-bin libdbusmenu-glib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  dpkg-dev lintian appstream file
  iproute2 nftables util-linux dbus dbus-bin dbus-x11 xvfb xauth x11-apps imagemagick xdotool
  playerctl haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  xfce4-panel xfconf x11-utils hicolor-icon-theme librsvg2-common
  python3 python3-dbus python3-gi gir1.2-glib-2.0
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev llvm-16
  libgnustep-gui-dev gnustep-back0.29
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
