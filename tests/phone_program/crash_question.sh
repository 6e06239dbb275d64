#!/usr/bin/env bash
# The crash question of lumora-phone over three runs on a fresh store: none
# on the first start, exactly one after a run killed with SIGKILL, none
# after a run ended by SIGTERM.
# usage: crash_question.sh LUMORA_PHONE
set -euo pipefail
phone=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/phone-crash.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
export HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data

# run N SIGNAL: starts the phone, waits for its first screen, ends it with
# SIGNAL and prints how many crash questions it showed.
run() {
  local out=$dir/out.$1
  "$phone" --headless </dev/null >"$out" 2>"$dir/err.$1" &
  pid=$!
  until grep -q '^== ' "$out"; do
    kill -0 "$pid" 2>/dev/null || { echo "run $1 ended early" >&2; exit 1; }
    sleep 0.1
  done
  kill -s "$2" "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  if [ "$2" = TERM ] && [ "$status" -ne 0 ]; then
    echo "run $1 exited with $status after SIGTERM" >&2
    exit 1
  fi
  # Each change of the screen prints it again; a question counts once for
  # as long as it stays shown.
  awk '/^== / { if (NR > 1) { n += shown && !before; before = shown }
                shown = 0 }
       /did not finish normally/ { shown = 1 }
       END { n += shown && !before; print n + 0 }' "$out"
}

check() {
  if [ "$2" != "$3" ]; then
    echo "$1: $2 crash questions, expected $3" >&2
    exit 1
  fi
}

check "first start" "$(run 1 KILL)" 0
check "after SIGKILL" "$(run 2 TERM)" 1
check "after SIGTERM" "$(run 3 TERM)" 0
echo "crash question: none, one after SIGKILL, none after SIGTERM"
