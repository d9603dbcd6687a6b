#!/bin/sh
# Runs a command inside a private network namespace that has only loopback,
# with multicast routed to lo, so that SSDP never leaves the machine.
# Needs root (as CI runs). Usage: scripts/in-netns.sh <command> [args...]
# Without a namespace it exits 77, the test harness's "skipped", for a
# developer's unprivileged run; with TRELLIN_REQUIRE_ALL_TESTS=1 (CI) it fails.
set -eu
if [ "${TRELLIN_IN_NETNS:-}" = "1" ]; then
  exec "$@"
fi
cannot() {
  echo "in-netns: $1" >&2
  if [ "${TRELLIN_REQUIRE_ALL_TESTS:-}" = "1" ]; then exit 1; fi
  exit 77
}
if [ "$(id -u)" -ne 0 ]; then
  cannot "needs root to create a private network namespace"
fi
if ! unshare --net -- true 2>/dev/null; then
  cannot "cannot create a network namespace here"
fi
export TRELLIN_IN_NETNS=1
exec unshare --net -- sh -c '
  ip link set lo up &&
  ip link set lo multicast on &&
  ip route add 224.0.0.0/4 dev lo &&
  exec "$@"' in-netns "$@"
