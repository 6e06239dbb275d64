#!/usr/bin/env bash
# Runs the main job end to end from an optimised build tree and prints what
# arrived: the audio system (tonquayd), the desktop host lumora-host (its
# window when a display is there, else headless), the phone program
# lumora-phone (its scripted front end, the synthetic camera and a test tone
# as its microphone), a capture application taking pictures from the video
# plug-in, a recording of the virtual microphone and a tone played into the
# virtual headphone. Both tones come in bursts that start on each whole
# second of the machine's monotonic clock, and the clock time of each block
# heard is kept beside each recording, so that the sound's delay is told
# both ways. Where a private network namespace can be made
# (tests/netns/in_netns.sh), the demo runs in one with an avahi-daemon of
# its own and the phone finds the host by DNS-SD; elsewhere, or with
# --by-address, the phone connects to 127.0.0.1 by address and nothing is
# published. Everything else goes through folders made for the demo: a
# private runtime folder, and a home of its own for the host and for the
# phone.
# Usage: tools/demo.sh [--by-address] BUILD_DIR [OUTPUT_DIR]
# The pictures, recordings and logs go to OUTPUT_DIR (BUILD_DIR/demo unless
# given), emptied first.
set -euo pipefail

by_address=""
if [ "${1:-}" = --by-address ]; then
  by_address=1
  shift
fi
if [ -z "$by_address" ] && [ "${LUMORA_IN_NETNS:-}" != 1 ]; then
  status=0
  "$(dirname "$0")/../tests/netns/in_netns.sh" "$0" "$@" || status=$?
  [ "$status" = 77 ] || exit "$status"
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-demo.XXXXXX")
chmod 700 "$work"
out=${2:-$build/demo}
rm -rf "$out"
mkdir -p "$out"
mkdir -m 700 "$work/runtime" "$work/host" "$work/phone"
export LUMORA_RUNTIME_DIR="$work/runtime" XDG_RUNTIME_DIR="$work/runtime"

pids=()
cleanup() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Five seconds to end on their own, then no choice.
  for _ in $(seq 50); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo; echo "demo: interrupted; stopping what it started"; exit 130' INT TERM

# The tests' scratch folders come and go under test-env while the demo runs
# beside them, so the search stays out of them.
bin() {
  find "$build" -path "$build/test-env" -prune -o -type f -name "$1" \
    -perm -u+x -print -quit
}
say() { printf '\n== %s\n' "$*"; }
fail() {
  echo "demo: $*" >&2
  exit 1
}
# Starts a program in the background with a home of its own (settings,
# device UID, logs); it is stopped with the demo. It reads what the call
# gives as standard input (a background job would get /dev/null).
start() {
  local home=$work/$1
  shift
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    "$@" <&0 &
  pids+=($!)
}
# Waits up to a minute for a line matching PATTERN in FILE; else shows the
# file and fails with WHAT.
await() {
  local pattern=$1 file=$2 what=$3
  for _ in $(seq 600); do
    grep -qs "$pattern" "$file" && return 0
    sleep 0.1
  done
  cat "$file"
  fail "$what"
}
# The RMS level of a 16-bit mono WAV file's samples (after its 44-byte
# header).
level() {
  tail -c +45 "$1" | od -An -t d2 -v |
    awk '{ for (i = 1; i <= NF; ++i) { s += $i * $i; n++ } }
         END { if (n) printf "%d samples, RMS level %.0f of 32768\n", n, sqrt(s / n);
               else print "no samples" }'
}
now() { date +%s.%N; }

tonquayd=$(bin tonquayd)
tonquay_ctl=$(bin tonquay-ctl)
host=$(bin lumora-host)
phone=$(bin lumora-phone)
capture=$(bin lumora-capture)
screen_grab=$(bin lumora-screen-grab)
media_info=$(bin lumora-media-info)
frame_watch=$(bin lumora-frame-watch)
sound_marks=$(bin lumora-sound-marks)
for program in tonquayd tonquay_ctl host phone capture screen_grab media_info \
  frame_watch sound_marks; do
  [ -n "${!program}" ] || fail "$program is not built in $build"
done

say "audio system: tonquayd with the Tonquay driver"
"$tonquayd" >"$out/tonquayd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  "$tonquay_ctl" list >"$work/devices" 2>/dev/null && [ -s "$work/devices" ] &&
    break
  sleep 0.1
done
cat "$work/devices"

# The phone's device UID is made here, so that the host can know it before
# the phone first connects.
uid=$(od -An -N20 -tx1 /dev/urandom | tr -d ' \n')
mkdir -m 700 "$work/phone/data" "$work/phone/data/lumora"
(umask 077 && printf '%s' "$uid" >"$work/phone/data/lumora/device-uid")
mkdir -m 700 "$work/host/config" "$work/host/config/lumora"

# DNS-SD only in the namespace made for the demo: elsewhere the programs get
# no system bus, so nothing is published or browsed on the machine's
# network.
service="Lumora demo desktop"
no_bus=()
[ "${LUMORA_IN_NETNS:-}" = 1 ] ||
  no_bus=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus")

mode=--headless
[ -n "${DISPLAY:-}" ] && mode=""
say "host: lumora-host ${mode:-with its window on $DISPLAY}"
echo "the demo phone's device UID ${uid:0:8}... is already in the host's" \
  "\"AuthList\", so no authorisation dialog waits; update check off"
# A port of its own for the host: a random one, another when it is taken.
port=0
for _ in $(seq 10); do
  candidate=$((20000 + RANDOM % 40000))
  (umask 077 && cat >"$work/host/config/lumora/LumoraMac.json") <<EOF
{"AuthList":{"$uid":"Lumora demo phone"},"BonjourName":"$service","CheckForUpdatesAtStartup":false,"ListeningPort":"$candidate","ListeningPortAuto":false,"MoviesPath":"$out/movies","PicturesPath":"$out/pictures"}
EOF
  start host "${no_bus[@]}" "$host" $mode </dev/null >"$out/host.log" 2>&1
  await "Did start listen on .*:$candidate\$\|StartListen failed" \
    "$out/host.log" "the host did not start listening"
  if grep -qs "Did start listen on .*:$candidate\$" "$out/host.log"; then
    port=$candidate
    break
  fi
  kill "${pids[-1]}"
  wait "${pids[-1]}" || true
  unset 'pids[-1]'
done
[ "$port" -gt 0 ] || fail "the host found no free port"
echo "listening on port $port"

say "phone: lumora-phone --headless, synthetic camera and a 440 Hz tone as" \
  "its microphone, in bursts on each whole second"
# Its scripted front end reads touches from a FIFO; the demo holds it open
# for writing, so the phone's open does not wait.
mkfifo -m 600 "$work/phone-input"
exec 3<>"$work/phone-input"
start phone "${no_bus[@]}" "$phone" --headless \
  --speaker-wav "$out/speaker.wav" --speaker-times "$out/speaker.times" \
  <"$work/phone-input" >"$out/phone-screens.txt" 2>"$out/phone.log"
phone_pid=$!
touch_phone() { printf '%s\n' "$@" >&3; }
# A first start shows a tip that takes every touch until it is dismissed.
await '^-- alert: "Install the Lumora' "$out/phone-screens.txt" \
  "the phone did not start"
touch_phone "alert 0"
if [ "${LUMORA_IN_NETNS:-}" = 1 ]; then
  await "Network service published: $service" "$out/host.log" \
    "the host published no DNS-SD service"
  await "^ *[0-9]*) \"$service\"" "$out/phone-screens.txt" \
    "the phone did not list \"$service\""
  echo "connecting by DNS-SD: the phone lists \"$service\", published" \
    "through the avahi-daemon of the demo's private network namespace"
  row=$(sed -n "s/^ *\([0-9]*\)) \"$service\".*/\1/p" \
    "$out/phone-screens.txt" | tail -n 1)
  touch_phone "row $row"
else
  why="no private network namespace can be made here"
  [ -n "$by_address" ] && why="--by-address was given"
  echo "connecting by manual address 127.0.0.1:$port, not by DNS-SD: $why," \
    "and the host publishes nothing on the machine's own network"
  touch_phone "tap Manual connect"
  # The form takes no touches while it flips into view, and the screen does
  # not say when that ends: the first field is typed into until it shows.
  for _ in $(seq 240); do
    touch_phone "type f1 127.0.0.1"
    sleep 0.25
    grep -q '^ *\[f1\] "127\.0\.0\.1"' "$out/phone-screens.txt" && break
  done
  touch_phone "type f2 $port" return "tap Connect"
fi
await '^== Camera ==$' "$out/phone-screens.txt" \
  "the host did not authorise the phone"
grep -m 1 "Received auth data" "$out/host.log" | sed 's/^.*\] //'
# The host admits the phone only by the UID the demo seeded.
grep -q "Received auth data.* UID: ${uid:0:4}\.\.\.${uid: -4}\$" \
  "$out/host.log" || fail "the phone did not send the seeded device UID"
grep -q "Connection was accepted" "$out/host.log" ||
  fail "the host did not accept the phone"
if [ "${LUMORA_IN_NETNS:-}" = 1 ]; then
  grep -q "Service: $service" "$out/phone.log" ||
    fail "the phone did not connect to the service it listed"
fi
sed -n '/^== Camera ==$/,$p' "$out/phone-screens.txt"
sleep 1
if [ -n "$mode" ]; then
  window="not shown (headless)"
else
  window="not grabbed"
  "$screen_grab" "$out/host-window.png" && window="$out/host-window.png"
  echo "the host's window: $window"
fi

say "capture application: 30 pictures at 30 per second from the video plug-in"
mkdir -p "$out/frames"
start=$(now)
"$capture" --frames 30 --fps 30 --format png --output "$out/frames" \
  >"$out/capture.log" 2>&1 || {
  cat "$out/capture.log"
  fail "the capture tool failed"
}
seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
head -n 1 "$out/capture.log"
distinct=$(md5sum "$out"/frames/*.png | cut -d' ' -f1 | sort -u | wc -l)
capture_rate=$(awk -v n="$distinct" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')
echo "$distinct distinct pictures of 30 in $seconds s"

say "host: a snapshot and a 5-second movie through lumora-host --command"
mkdir -p "$out/movies" "$out/pictures"
echo "get connected: $("$host" --command 'get connected')"
"$host" --command 'make-snapshot SnapshotFileName=snapshot.jpg' >/dev/null ||
  fail "the host took no snapshot"
"$host" --command start-recording >/dev/null || fail "the host did not record"
# Meanwhile, the pictures the host writes into the frame file, and how old
# the camera's stamp in each is when it arrives there.
"$frame_watch" --seconds 5 >"$out/frame-watch.txt" ||
  fail "the frame file could not be watched"
"$host" --command stop-recording >/dev/null || fail "the host did not stop"
movie=$(find "$out/movies" -type f | head -n 1)
[ -n "$movie" ] || fail "the host wrote no movie"
snapshot_info=$("$media_info" "$out/pictures/snapshot.jpg") ||
  fail "the snapshot does not decode"
movie_info=$("$media_info" "$movie") || fail "the movie does not read back"
echo "$snapshot_info"
echo "$movie_info"
cat "$out/frame-watch.txt"

say "virtual microphone: 5 seconds recorded from ZARuzidOrizUruzez:1;" \
  "meanwhile a 660 Hz tone in bursts on each whole second played into the" \
  "virtual headphone ZARuzidOrizUruzez:0"
"$tonquay_ctl" tone ZARuzidOrizUruzez:0 660 5 &
tone_pid=$!
pids+=("$tone_pid")
"$tonquay_ctl" record ZARuzidOrizUruzez:1 "$out/mic.wav" 5 "$out/mic.times"
wait "$tone_pid" || fail "the tone did not play into the virtual headphone"
mic_level=$(level "$out/mic.wav")
echo "$mic_level"
mic_marks=$("$sound_marks" "$out/mic.wav" "$out/mic.times") ||
  fail "the recording's time marks could not be read"
echo "$mic_marks"

# The phone writes its loudspeaker file out as it quits.
touch_phone quit
wait "$phone_pid" || true
speaker_level="no sound file"
speaker_marks="no time marks heard"
if [ -s "$out/speaker.wav" ]; then
  speaker_level=$(level "$out/speaker.wav")
  speaker_marks=$("$sound_marks" "$out/speaker.wav" "$out/speaker.times") ||
    fail "the loudspeaker's time marks could not be read"
fi

say "summary"
echo "pictures per second at the host (frame file): $(head -n 1 "$out/frame-watch.txt")"
echo "pictures per second at the capture tool: $capture_rate new pictures" \
  "($distinct distinct of 30 taken)"
echo "picture $(sed -n 2p "$out/frame-watch.txt")"
echo "phone -> virtual microphone: $mic_level"
echo "virtual headphone -> phone's loudspeaker: $speaker_level"
echo "sound delay from the phone's microphone to an application recording" \
  "the virtual microphone: $mic_marks"
echo "sound delay from an application playing into the virtual headphone to" \
  "the phone's loudspeaker: $speaker_marks"
echo "host window screenshot: $window"
echo "files in $out:"
ls "$out"
echo "$snapshot_info"
echo "$movie_info"
for file in "$out/mic.wav" "$out/speaker.wav"; do
  [ -s "$file" ] && "$media_info" "$file"
done

# What must have arrived, so that a test can run the demo.
rms() { awk '{ print ($5 == "" ? 0 : $5) }' <<<"$1"; }
problems=()
# About five seconds of pictures and of sound in the movie.
movie_streams=$(awk '/^stream .*: (video|audio) / {
    match($0, /, [0-9.]+ s,/); seconds = substr($0, RSTART + 2, RLENGTH - 5)
    if (seconds >= 3.5 && seconds <= 7.5) kinds[$3] = 1 }
  END { print length(kinds) }' <<<"$movie_info")
[ "$movie_streams" = 2 ] ||
  problems+=("the movie lacks about 5 s of pictures or of sound")
[ "$distinct" -ge 2 ] || problems+=("the capture tool's pictures do not change")
grep -q '^latency from the camera' "$out/frame-watch.txt" ||
  problems+=("the frame file showed no pictures stamped by the camera")
[ "$(rms "$mic_level")" -ge 1000 ] ||
  problems+=("the virtual microphone did not hear the phone's tone")
[ "$(rms "$speaker_level")" -ge 1000 ] ||
  problems+=("the phone's loudspeaker did not play the desktop's sound")
# Some marks arrived, of their source's tone, a positive delay under half a
# second (the machine may be busy; marks are told apart up to a second).
marks_ok() {
  awk -v hz="$2" '/^[0-9]+ marks of [0-9]+ Hz: delay median / {
      ok = $4 > hz * 0.9 && $4 < hz * 1.1 && $8 > 0 && $8 < 500 }
    END { exit !ok }' <<<"$1"
}
marks_ok "$mic_marks" 440 ||
  problems+=("the virtual microphone got no timely marks of the phone's tone")
marks_ok "$speaker_marks" 660 ||
  problems+=("the phone's loudspeaker got no timely marks of the desktop tone")
for problem in "${problems[@]}"; do echo "demo: $problem" >&2; done
[ ${#problems[@]} -eq 0 ]
