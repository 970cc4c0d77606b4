#!/usr/bin/env bash
# Live capture through a sound server: a private PulseAudio with a null sink, a
# 4 kHz tone played into it, the sink's monitor captured by the analyser, and the
# tone's bar found in the screenshot. Then the server is killed under a running
# analyser, which must go on (hearing silence) and end normally.
#
#   bash capture_pulseaudio.sh /path/to/vuly
set -uo pipefail

vuly=${1:?usage: capture_pulseaudio.sh /path/to/vuly}
[ -x "$vuly" ] || { echo "FAIL: $vuly is not an executable"; exit 1; }
for tool in pulseaudio pactl paplay od awk; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed: no sound server to capture from"
    exit 0
  fi
done

work=$(mktemp -d /tmp/vuly-pulse-XXXXXX)

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
  done
  exit 1
}

. "$(dirname "$0")/../../scripts/private_pulse.sh"
start_server

tone_hz=4000
make_tone $tone_hz 30 "$work/tone.raw"  # thirty seconds at half scale

# The tallest bar of a screenshot: "COLUMN TOP", the column (64..576) whose
# topmost pixel in the graph colour (DAC 30,35,60: RGB 121,142,243) lies highest
# in the spectrum area (rows 100..380); "-1 381" when there is no bar at all.
tallest_bar() {
  local ppm=$1 size
  size=$(stat -c %s "$ppm")
  od -An -v -tu1 -w1920 -j $((size - 640 * 480 * 3)) "$ppm" | awk '
    NR - 1 >= 100 && NR - 1 <= 380 {
      for (x = 64; x <= 576; x++) {
        i = 3 * x + 1
        if (!(x in top) && $i == 121 && $(i + 1) == 142 && $(i + 2) == 243) top[x] = NR - 1
      }
    }
    END {
      best = -1; best_top = 381
      for (x in top)
        if (top[x] < best_top || (top[x] == best_top && x + 0 < best)) { best = x + 0; best_top = top[x] }
      print best, best_top
    }'
}

# --- the devices ------------------------------------------------------------
"$vuly" --list-sources > "$work/list.out" 2> "$work/list.log" || fail "--list-sources failed"
grep -q "Monitor" "$work/list.out" ||
  fail "--list-sources does not show the null sink's monitor: $(cat "$work/list.out")"
echo "capture devices: $(paste -sd ';' "$work/list.out")"

# --- the tone, captured -----------------------------------------------------
# The card runs at 1,000,000 / (256 - 234) Hz for 44100, so the tone lands in
# bin round(4000 * 1024 / 45454.5) = 90, column 64 + 90.
expected=$(awk -v hz=$tone_hz 'BEGIN { printf "%d", 64 + int(hz * 1024 / (1e6 / 22) + 0.5) }')
paplay --raw --format=s16le --rate=44100 --channels=1 "$work/tone.raw" 2> "$work/player.log" &
player_pid=$!
found=
for attempt in 1 2 3; do
  sleep 0.5
  rm -f "$work/capture.ppm"
  timeout 60 "$vuly" --headless --source=capture:Monitor --keys='wait:2500' \
    --screenshot="$work/capture.ppm" > "$work/capture.out" 2> "$work/capture.log"
  rc=$?
  [ $rc -eq 0 ] || fail "the analyser ended with $rc while capturing"
  [ -s "$work/capture.ppm" ] || fail "no screenshot"
  read -r column top < <(tallest_bar "$work/capture.ppm")
  echo "attempt $attempt: tallest bar at column $column (top row $top), expected $expected"
  if [ "$column" -ge $((expected - 1)) ] && [ "$column" -le $((expected + 1)) ] && [ "$top" -lt 350 ]; then
    found=yes
    break
  fi
done
[ -n "$found" ] || fail "the tone's bar is not where 4 kHz belongs"
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null
player_pid=

# --- the server goes away under a running analyser --------------------------
paplay --raw --format=s16le --rate=44100 --channels=1 "$work/tone.raw" 2>> "$work/player.log" &
player_pid=$!
sleep 0.5
rm -f "$work/lost.ppm"
timeout 60 "$vuly" --headless --source=capture:Monitor --keys='wait:4000' \
  --screenshot="$work/lost.ppm" > "$work/lost.out" 2> "$work/lost.log" &
analyser_pid=$!
sleep 2
kill "$server_pid"
wait "$server_pid" 2>/dev/null
server_pid=
wait "$analyser_pid"
rc=$?
[ $rc -eq 0 ] || fail "the analyser ended with $rc after the server went away"
[ -s "$work/lost.ppm" ] || fail "no screenshot after the server went away"
read -r column top < <(tallest_bar "$work/lost.ppm")
echo "after the server went away: tallest bar at column $column (top row $top)"
[ "$top" -ge 370 ] || fail "the converter should hear silence once the device is gone"

echo "PASS: live capture through PulseAudio"
