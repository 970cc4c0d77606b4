#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live capture through a sound server: a private PulseAudio with three null
# sinks; the devices listed by name and description, and chosen by either, or
# where a name fits several, by the default output; a 4 kHz tone
# played into one sink, its monitor captured by the analyser, and the tone's bar
# found in the screenshot; the window's title naming the device (under Xvfb, when
# it is installed). Then the server is killed under a running analyser, which
# must say once that the device is lost, go on (hearing silence) and end
# normally.
#
#   bash capture_pulseaudio.sh /path/to/vuly
set -uo pipefail

vuly=${1:?usage: capture_pulseaudio.sh /path/to/vuly}
[ -x "$vuly" ] || { echo "FAIL: $vuly is not an executable"; exit 1; }
. "$(dirname "$0")/lib/tools.sh"
skip_without capture_pulseaudio "no sound server to capture from" pulseaudio pactl paplay od awk

work=$(mktemp -d /tmp/vuly-pulse-XXXXXX)
server_pid=
player_pid=
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/pulseaudio.sh"
. "$(dirname "$0")/lib/bars.sh"

# More sinks, so that a name can match more than one device.
echo "load-module module-null-sink sink_name=vuly_other sink_properties=device.description=Other" \
  >>"$work/server.pa"
echo "load-module module-null-sink sink_name=vuly_third sink_properties=device.description=Other_Too" \
  >>"$work/server.pa"
start_pulse_server || fail "pulseaudio is installed but did not start"

tone_hz=4000
make_tone $tone_hz 30 "$work/tone.raw"  # thirty seconds at half scale


# --- the devices ------------------------------------------------------------
"$vuly" --list-sources > "$work/list.out" 2> "$work/list.log" || fail "--list-sources failed"
echo "capture devices: $(paste -sd ';' "$work/list.out")"
grep -Eq '^vuly_null\.monitor +Monitor of Null Output  \(default\)$' "$work/list.out" ||
  fail "--list-sources does not show the null sink's monitor by name and description"
grep -Eq '^vuly_other\.monitor +Monitor of Other$' "$work/list.out" ||
  fail "--list-sources does not show the other sink's monitor"

# A name that fits several monitors takes the default output's ("what the
# machine plays"), and says so; where no default decides (two monitors, of
# outputs that are not the default) it is refused with both. At start the one
# chosen (by name or description, in any case) is named on standard error.
for default in vuly_null vuly_other; do
  pactl set-default-sink $default || fail "pactl set-default-sink $default"
  "$vuly" --headless --source=capture:monitor --keys='@2 q' > "$work/monitor.out" 2> "$work/monitor.log" ||
    fail "capture:monitor with $default the default output did not run"
  description=$(pactl list sinks | awk -v s="$default" '$1 == "Name:" { n = $2 } n == s && $1 == "Description:" { sub(/^[^:]*: /, ""); print; exit }')
  device="Monitor of $description ($default.monitor)"
  [ "$(cat "$work/monitor.log")" = "vuly: \"monitor\" matches 3 capture devices: taking the monitor of the default output, $device
vuly: capturing from $device" ] ||
    fail "capture:monitor does not take the monitor of $default, the default output: $(cat "$work/monitor.log")"
  echo "taken: $(head -1 "$work/monitor.log")"
done
pactl set-default-sink vuly_null
pactl info | grep -qx 'Default Source: vuly_null.monitor' || fail "the default input changed with the output"
"$vuly" --headless --source=capture:other --keys='wait:2000 q' > "$work/both.out" 2> "$work/both.log"
rc=$?
[ $rc -eq 2 ] || fail "capture:other picks two devices, neither a default, yet the analyser ended with $rc"
[ "$(wc -l < "$work/both.log")" -eq 1 ] && grep -q 'vuly_other.monitor' "$work/both.log" &&
  grep -q 'vuly_third.monitor' "$work/both.log" || fail "the refusal does not list both matches"
echo "refused: $(cat "$work/both.log")"
for name in "NULL OUTPUT" vuly_null.monitor; do
  "$vuly" --headless --source="capture:$name" --keys='@2 q' > "$work/named.out" 2> "$work/named.log" ||
    fail "capture:$name did not run: $(cat "$work/named.log")"
  grep -qx 'vuly: capturing from Monitor of Null Output (vuly_null.monitor)' "$work/named.log" ||
    fail "capture:$name: the device is not named at start: $(cat "$work/named.log")"
done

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
  timeout 60 "$vuly" --headless --stats --source=capture:null --keys='wait:2500' \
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
# --stats of a live source: how long samples took from the device into memory, and
# how long the card waited for them.
median=$(sed -n 's/^capture latency median ms: //p' "$work/capture.log")
worst=$(sed -n 's/^capture latency worst ms: //p' "$work/capture.log")
waited=$(sed -n 's/^input wait seconds: //p' "$work/capture.log")
[ -n "$median" ] && [ -n "$worst" ] && [ -n "$waited" ] ||
  fail "--stats gives no capture latency for a live source: $(cat "$work/capture.log")"
awk -v m="$median" -v w="$worst" 'BEGIN { exit !(m >= 0 && m <= w) }' ||
  fail "capture latency: median $median ms above the worst, $worst ms"
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null
player_pid=

# --- the title of the window -------------------------------------------------
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  DISPLAY=":$(tr -d '[:space:]' < "$work/display")" timeout 60 "$vuly" --source=capture:null \
    --keys='wait:3000 q' < /dev/null > "$work/title.out" 2> "$work/title.log" &
  titled_pid=$!
  title=
  for _ in $(seq 100); do
    title=$(DISPLAY=":$(tr -d '[:space:]' < "$work/display")" xdotool search --name '^vuly ' getwindowname 2>/dev/null | head -1)
    case "$title" in *Monitor*) break ;; esac
    sleep 0.1
  done
  wait "$titled_pid"
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  [ "$title" = "vuly — capture: Monitor of Null Output (vuly_null.monitor)" ] ||
    fail "the window's title does not name the device: '$title'"
  echo "window title: $title"
else
  echo "(Xvfb or xdotool is not installed: the window's title is not checked)"
fi

# --- the server goes away under a running analyser --------------------------
paplay --raw --format=s16le --rate=44100 --channels=1 "$work/tone.raw" 2>> "$work/player.log" &
player_pid=$!
sleep 0.5
rm -f "$work/lost.ppm"
timeout 60 "$vuly" --headless --source=capture:null --keys='wait:4000' \
  --screenshot="$work/lost.ppm" > "$work/lost.out" 2> "$work/lost.log" &
analyser_pid=$!
sleep 2
kill "$server_pid"
wait "$server_pid" 2>/dev/null
server_pid=
wait "$analyser_pid"
rc=$?
[ $rc -eq 0 ] || fail "the analyser ended with $rc after the server went away"
[ "$(grep -c '^vuly: ' "$work/lost.log")" -eq 2 ] &&
  grep -qx 'vuly: capture device lost: Monitor of Null Output (vuly_null.monitor)' "$work/lost.log" ||
  fail "the loss of the device is not told once: $(cat "$work/lost.log")"
[ -s "$work/lost.ppm" ] || fail "no screenshot after the server went away"
read -r column top < <(tallest_bar "$work/lost.ppm")
echo "after the server went away: tallest bar at column $column (top row $top)"
[ "$top" -ge 370 ] || fail "the converter should hear silence once the device is gone"

echo "PASS: live capture through PulseAudio"
