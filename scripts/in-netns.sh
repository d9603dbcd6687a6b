#!/bin/sh
# Runs a command inside a private network namespace that has only loopback,
# with multicast routed to lo, so that SSDP never leaves the machine.
# Needs root (as CI runs). Usage: scripts/in-netns.sh <command> [args...]
set -eu
if [ "${TRELLIN_IN_NETNS:-}" = "1" ]; then
  exec "$@"
fi
# 77: the test harness's "skipped" (no root, or a container that forbids namespaces).
if [ "$(id -u)" -ne 0 ]; then
  echo "in-netns: needs root to create a private network namespace" >&2
  exit 77
fi
if ! unshare --net -- true 2>/dev/null; then
  echo "in-netns: cannot create a network namespace here" >&2
  exit 77
fi
export TRELLIN_IN_NETNS=1
exec unshare --net -- sh -c '
  ip link set lo up &&
  ip link set lo multicast on &&
  ip route add 224.0.0.0/4 dev lo &&
  exec "$@"' in-netns "$@"
