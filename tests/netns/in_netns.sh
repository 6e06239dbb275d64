#!/usr/bin/env bash
# Runs a command for real DNS-SD inside a private network and mount
# namespace made here: a veth pair, a private /run with its own system bus
# and an avahi-daemon restricted to the pair. Nothing reaches the machine's
# own network. The command sees LUMORA_IN_NETNS=1 and the private bus.
# Exits 77 (skipped) where namespaces cannot be made.
#
# usage: in_netns.sh COMMAND [ARG...]
set -euo pipefail

if [ "${LUMORA_IN_NETNS:-}" != 1 ]; then
  for tool in unshare ip dbus-daemon avahi-daemon avahi-browse; do
    if ! command -v "$tool" >/dev/null; then
      echo "netns: $tool is missing; skipped"
      exit 77
    fi
  done
  if ! unshare --net --mount true 2>/dev/null; then
    echo "netns: cannot make a network namespace here (needs root); skipped"
    exit 77
  fi
  exec env LUMORA_IN_NETNS=1 unshare --net --mount --fork "$0" "$@"
fi

# Inside the namespaces from here on.
mount --make-rprivate /
mount -t tmpfs -o mode=0755 tmpfs /run
work=$(mktemp -d "${TMPDIR:-/tmp}/netns-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
ip link add lumora0 type veth peer name lumora1
ip addr add 169.254.77.1/24 dev lumora0
ip addr add 169.254.77.2/24 dev lumora1
ip link set lumora0 up
ip link set lumora1 up

mkdir -p /run/dbus /run/avahi-daemon
cat >"$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile &
pids+=($!)
for _ in $(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.05; done

cat >"$work/avahi.conf" <<'CONF'
[server]
host-name=lumora-netns
use-ipv4=yes
use-ipv6=no
allow-interfaces=lumora0,lumora1
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$work/avahi.conf" \
  >"$work/avahi.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  avahi-browse -at >/dev/null 2>&1 && break
  sleep 0.05
done

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
"$@"
