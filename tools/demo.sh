#!/usr/bin/env bash
# Runs the main job end to end from an optimised build tree and prints what
# arrived: the audio system (tonquayd), the host's streaming chain, a phone
# with the synthetic camera and a test tone as its microphone, a capture
# application taking pictures from the video plug-in, and a recording of the
# virtual microphone. Everything talks over 127.0.0.1 and a private runtime
# folder made for the demo. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/lumora-demo.XXXXXX)
chmod 700 "$work"
mkdir -m 700 "$work/runtime"
export LUMORA_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bin() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }
say() { printf '\n== %s\n' "$*"; }
# The RMS level of a 16-bit mono WAV file's samples (after its 44-byte
# header).
level() {
  tail -c +45 "$1" | od -An -t d2 -v |
    awk '{ for (i = 1; i <= NF; ++i) { s += $i * $i; n++ } }
         END { if (n) printf "%d samples, RMS level %.0f of 32768\n", n, sqrt(s / n);
               else print "no samples" }'
}

tonquayd=$(bin tonquayd)
tonquay_ctl=$(bin tonquay-ctl)
host=$(bin lumora-demo-host)
phone=$(bin lumora-demo-phone)
capture=$(bin lumora-capture)

if [ -n "$tonquayd" ]; then
  say "audio system: tonquayd with the Tonquay driver"
  "$tonquayd" >"$work/tonquayd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    "$tonquay_ctl" list >"$work/devices" 2>/dev/null && [ -s "$work/devices" ] && break
    sleep 0.1
  done
  cat "$work/devices"
fi

if [ -z "$host" ]; then
  say "the host's streaming chain is not built yet; nothing more to show"
  exit 0
fi

say "host: listening for the phone"
"$host" --port 0 --seconds 20 >"$work/host.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/^host: listening on port \([0-9]*\)$/\1/p' "$work/host.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/host.log"; exit 1; }
echo "port $port"

if [ -z "$phone" ]; then
  say "the phone's streaming engine is not built yet"
  exit 0
fi

say "phone: synthetic camera and a 440 Hz microphone tone to 127.0.0.1:$port"
"$phone" --host 127.0.0.1 --port "$port" --seconds 12 \
  --speaker-wav "$work/speaker.wav" >"$work/phone.log" 2>&1 &
phone_pid=$!
pids+=($phone_pid)
sleep 3

say "capture application: 5 pictures from the video plug-in"
mkdir "$work/frames"
"$capture" --frames 5 --fps 5 --format png --output "$work/frames" |
  grep -E '^(lumora-capture|frame |captured)' || true
ls -l "$work/frames" | tail -n +2
echo "distinct pictures: $(md5sum "$work"/frames/*.png | cut -d' ' -f1 | sort -u | wc -l) of 5"

if [ -n "$tonquay_ctl" ]; then
  say "virtual microphone: 2 seconds recorded from ZARuzidOrizUruzez:1"
  "$tonquay_ctl" record ZARuzidOrizUruzez:1 "$work/mic.wav" 2
  level "$work/mic.wav"
  say "virtual headphone: that recording played into ZARuzidOrizUruzez:0"
  "$tonquay_ctl" play ZARuzidOrizUruzez:0 "$work/mic.wav"
fi

wait "$phone_pid" || true
sleep 1
if [ -s "$work/speaker.wav" ]; then
  say "the phone's loudspeaker played"
  level "$work/speaker.wav"
fi
say "what the host saw"
cat "$work/host.log"
say "what the phone saw"
cat "$work/phone.log"
