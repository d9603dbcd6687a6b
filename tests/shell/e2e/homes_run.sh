#!/bin/sh
# Runs one class of the real-homes end-to-end tests: the tray on its "laptop"
# in one private network namespace, the simulated household in another, joined
# by a veth pair on 198.18.0.0/24, and an empty "vpn" namespace on
# 198.18.1.0/24. Only 198.18.0.0/15 addresses are used; nothing leaves the
# namespaces. Needs root (exit 77 without it, a failure with
# TRELLIN_REQUIRE_ALL_TESTS=1); the namespaces are always removed.
# Usage: tests/shell/e2e/homes_run.sh <TestClass>
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
cannot() {
  echo "homes e2e: $1" >&2
  if [ "${TRELLIN_REQUIRE_ALL_TESTS:-}" = "1" ]; then exit 1; fi
  exit 77
}
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null 2>&1; then
  cannot "needs root and iproute2 for network namespaces"
fi

prefix="homes-$$"
lap="$prefix-lap"; house="$prefix-house"; vpn="$prefix-vpn"
cleanup() {
  for ns in "$lap" "$house" "$vpn"; do
    # Whatever still runs in a namespace goes with it.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! ip netns add "$lap" 2>/dev/null; then
  cannot "cannot create a network namespace here"
fi
for ns in "$house" "$vpn"; do ip netns add "$ns"; done
for ns in "$lap" "$house" "$vpn"; do ip -n "$ns" link set lo up; done
# Device names are per namespace; only their creation needs unique names.
ip link add "h$$a" type veth peer name "h$$b"
ip link set "h$$a" netns "$lap"; ip -n "$lap" link set "h$$a" name home0
ip link set "h$$b" netns "$house"; ip -n "$house" link set "h$$b" name home0
ip link add "h$$c" type veth peer name "h$$d"
ip link set "h$$c" netns "$lap"; ip -n "$lap" link set "h$$c" name vpn0
ip link set "h$$d" netns "$vpn"; ip -n "$vpn" link set "h$$d" name vpn0

ip -n "$lap" addr add 198.18.0.1/24 dev home0
ip -n "$lap" addr add 198.18.1.1/24 dev vpn0
ip -n "$house" addr add 198.18.0.2/24 dev home0
ip -n "$vpn" addr add 198.18.1.2/24 dev vpn0
for ns in "$lap" "$house" "$vpn"; do
  for dev in home0 vpn0; do ip -n "$ns" link set "$dev" up 2>/dev/null || true; done
done
ip -n "$house" route add 224.0.0.0/4 dev home0

export HOMES_LAPTOP="$lap" HOMES_HOUSE="$house" HOMES_VPN="$vpn"
# TRELLIN_IN_NETNS: the tray and the household run in private namespaces.
ip netns exec "$lap" env TRELLIN_IN_NETNS=1 \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$here/test_homes_e2e.py" "$@"
