#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live capture keeps pace with a player that asks for no latency, as most
# players do: its null sink renders two seconds ahead, and a recording that
# starts meanwhile gets nothing until the sink renders again (then small bursts,
# once the capture stream has asked for them). The analyser must not wait for
# the device meanwhile: over four seconds it takes blocks at the card's rate,
# near enough (a generous floor: 80 %), at a short and at the default length.
#
#   bash capture_keeps_pace_pulseaudio.sh /path/to/vuly
set -uo pipefail

vuly=${1:?usage: capture_keeps_pace_pulseaudio.sh /path/to/vuly}
[ -x "$vuly" ] || { echo "FAIL: $vuly is not an executable"; exit 1; }
. "$(dirname "$0")/lib/tools.sh"
skip_without capture_keeps_pace_pulseaudio "no sound server to capture from" pulseaudio pactl paplay awk

work=$(mktemp -d /tmp/vuly-pace-XXXXXX)
server_pid=
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/pulseaudio.sh"
start_pulse_server || fail "pulseaudio is installed but did not start"
make_tone 4000 40 "$work/tone.raw"
paplay --raw --format=s16le --rate=44100 --channels=1 "$work/tone.raw" 2> "$work/player.log" &
player_pid=$!
sink_latency() { pactl list sinks | sed -n 's/^\s*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1; }
latency_us=
for _ in $(seq 100); do
  latency_us=$(sink_latency)
  [ -n "$latency_us" ] && [ "$latency_us" -gt 500000 ] && break
  sleep 0.1
done
[ -n "$latency_us" ] && [ "$latency_us" -gt 500000 ] ||
  fail "the sink does not render ahead under a player that asks for no latency (${latency_us:-?} usec)"
echo "the sink renders ${latency_us} usec ahead"

seconds=4
# The card's rate for 44100 Hz is 1,000,000 / 22 Hz; a block of N takes N + 1 samples.
for n in 256 1024; do
  "$vuly" --headless --stats --source=capture:null -F$n --keys="wait:$((seconds * 1000))" \
    > "$work/run.out" 2> "$work/run.log" &
  analyser_pid=$!
  sleep 2
  echo "N $n: while capturing the sink renders $(sink_latency) usec ahead"
  wait "$analyser_pid" || fail "the analyser failed at N $n: $(tail -n 3 "$work/run.log")"
  blocks=$(sed -n 's/^blocks: //p' "$work/run.log")
  elapsed=$(sed -n 's/^elapsed seconds: //p' "$work/run.log")
  waited=$(sed -n 's/^input wait seconds: //p' "$work/run.log")
  [ -n "$blocks" ] && [ -n "$elapsed" ] || fail "no --stats at N $n: $(cat "$work/run.log")"
  read -r pace floor < <(awk -v b="$blocks" -v s="$elapsed" -v n="$n" \
    'BEGIN { due = s * 1e6 / 22 / (n + 1); printf "%.3f %d\n", b / due, 0.8 * due }')
  echo "N $n: $blocks blocks in $elapsed s ($pace of the card's rate, floor $floor), input wait $waited s"
  [ "$blocks" -ge "$floor" ] || fail "at N $n the live run is starved: $blocks blocks, fewer than $floor"
done

echo "PASS: live capture keeps pace with a player that renders ahead"
