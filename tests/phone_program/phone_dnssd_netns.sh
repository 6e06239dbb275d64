#!/usr/bin/env bash
# lumora-phone --headless finds lumora-host --headless by DNS-SD, lists it
# by its BonjourName, connects from the list and reaches the camera screen,
# driven through its scripted front end. Run inside the namespace that
# tests/netns/in_netns.sh makes; the phone is in the host's "AuthList", so
# no authorisation dialog waits.
# usage: phone_dnssd_netns.sh LUMORA_HOST LUMORA_PHONE
set -euo pipefail
host=$1
phone=$2
[ "${LUMORA_IN_NETNS:-}" = 1 ] || { echo "run through in_netns.sh"; exit 77; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/phone-dnssd.XXXXXX")
chmod 700 "$dir"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "phone_dnssd_netns: $*" >&2
  for log in host.log phone.out phone.err; do
    echo "--- $log" >&2
    tail -n 60 "$dir/$log" >&2 || true
  done
  exit 1
}
# Waits up to a minute for a line matching PATTERN in FILE.
await() {
  for _ in $(seq 600); do
    grep -qs -- "$1" "$2" && return 0
    sleep 0.1
  done
  fail "$3"
}

name="Lumora Netns Desk"
# Private folders, as the programs demand of their settings and runtime.
(umask 077 && mkdir -p "$dir/runtime" "$dir/host/config/lumora" \
  "$dir/phone/data/lumora")
export XDG_RUNTIME_DIR=$dir/runtime LUMORA_RUNTIME_DIR=$dir/runtime
uid=$(od -An -N20 -tx1 /dev/urandom | tr -d ' \n')
(umask 077 && printf '%s' "$uid" >"$dir/phone/data/lumora/device-uid")
# Nothing else listens in the private namespace.
port=$((20000 + RANDOM % 40000))
(umask 077 && cat >"$dir/host/config/lumora/LumoraMac.json") <<JSON
{"AuthList":{"$uid":"netns phone"},"BonjourName":"$name","CheckForUpdatesAtStartup":false,"ListeningPort":"$port","ListeningPortAuto":false}
JSON
# Run in the background only: the program replaces the subshell, so that
# $! is the program's own pid and the clean-up's kill reaches it.
in_home() {
  local home=$1
  shift
  exec env HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" "$@"
}

in_home "$dir/host" "$host" --headless >"$dir/host.log" 2>&1 &
pids+=($!)
await "Network service published: $name" "$dir/host.log" \
  "the host published no service"

mkfifo "$dir/phone.in"
in_home "$dir/phone" "$phone" --headless <"$dir/phone.in" \
  >"$dir/phone.out" 2>"$dir/phone.err" &
phone_pid=$!
pids+=("$phone_pid")
exec 3>"$dir/phone.in"
# The first run's tip takes every touch until it is dismissed.
await '-- alert: "Install the Lumora' "$dir/phone.out" "the phone showed no tip"
echo "alert 0" >&3
await "1) \"$name\"" "$dir/phone.out" "the phone did not list \"$name\""
echo "row 1" >&3
await '^== Camera ==$' "$dir/phone.out" "the phone reached no camera screen"
grep -q "Service: $name" "$dir/phone.err" ||
  fail "the phone did not connect to the service"
echo quit >&3
status=0
wait "$phone_pid" || status=$?
[ "$status" = 0 ] || fail "the phone exited with $status"
echo "phone: found \"$name\" by DNS-SD, connected and reached the camera screen"
