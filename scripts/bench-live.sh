#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live capture against a generated source, side by side: a private PulseAudio
# with a null sink, a tone played into it, the sink's monitor captured by the
# analyser, and the same analyser on a generated tone in real time. Prints blocks per
# second of both, their ratio, and the live run's capture latency, input wait and
# sound to screen (headless: to the frame a window would be handed), for each FFT
# length at 44100 Hz: once with a player that asks for 5 ms of latency, once with
# one that asks for none (as most players do), so that the sink renders two
# seconds ahead and its monitor delivers in bursts.
#
#   scripts/bench-live.sh /path/to/vuly [SECONDS]
set -uo pipefail

vuly=${1:?usage: bench-live.sh /path/to/vuly [SECONDS]}
seconds=${2:-4}
for tool in pulseaudio pactl paplay awk; do
  command -v "$tool" >/dev/null || { echo "bench-live: $tool is not installed"; exit 1; }
done

work=$(mktemp -d /tmp/vuly-bench-live-XXXXXX)
server_pid=
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The tests' private server: its own socket, nothing of the user's touched.
. "$(dirname "$0")/../tests/e2e/lib/pulseaudio.sh"
fail() {
  echo "bench-live: $*"
  [ -s "$work/server.log" ] && tail -n 20 "$work/server.log"
  exit 1
}
start_pulse_server || fail "pulseaudio is installed but did not start"
make_tone 4000 $((8 * seconds + 10)) "$work/tone.raw"

# The player, asking for 5 ms ("low") or for nothing ("default").
start_player() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null && wait "$player_pid" 2>/dev/null
  local latency=()
  [ "$1" = low ] && latency=(--latency-msec=5)
  paplay "${latency[@]}" --raw --format=s16le --rate=44100 --channels=1 "$work/tone.raw" \
    2>> "$work/player.log" &
  player_pid=$!
  # A null sink renders ahead by as much as its latency allows: two seconds while
  # nothing asks for less. With 5 ms asked for, the sink soon catches up and a
  # recording gets its first samples at once; with nothing asked for, wait until
  # the sink renders that far ahead, as it does under such a player.
  local latency_us
  for _ in $(seq 50); do
    latency_us=$(pactl list sinks | sed -n 's/^\s*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1)
    if [ "$1" = low ]; then
      [ -n "$latency_us" ] && [ "$latency_us" -lt 50000 ] && break
    else
      [ -n "$latency_us" ] && [ "$latency_us" -gt 500000 ] && break
    fi
    sleep 0.1
  done
  echo "player: $1 latency (the sink's: ${latency_us:-?} usec)"
}

# The value of one --stats line ("blocks per second: 44.0" -> 44.0).
stat() { sed -n "s/^$1: //p" "$2"; }

run() {
  local out=$1; shift
  "$vuly" --headless --stats --keys="wait:$((seconds * 1000))" "$@" > /dev/null 2> "$out" ||
    fail "the analyser failed: $(tail -n 3 "$out")"
}

table() {
  printf '%6s %12s %12s %7s %16s %16s %12s %15s %15s\n' N "live blk/s" "gen blk/s" ratio \
    "latency med ms" "latency max ms" "input wait" "screen med ms" "screen max ms"
  for n in 64 256 1024 2048; do
    run "$work/live.txt" --source=capture:Monitor -F$n
    run "$work/gen.txt" --source=tone:4000 -F$n
    live=$(stat "blocks per second" "$work/live.txt")
    gen=$(stat "blocks per second" "$work/gen.txt")
    median=$(stat "capture latency median ms" "$work/live.txt")
    worst=$(stat "capture latency worst ms" "$work/live.txt")
    wait_fraction=$(stat "input wait seconds" "$work/live.txt")
    screen_median=$(stat "sound to screen median ms" "$work/live.txt")
    screen_worst=$(stat "sound to screen worst ms" "$work/live.txt")
    printf '%6s %12s %12s %7s %16s %16s %12s %15s %15s\n' "$n" "$live" "$gen" \
      "$(awk -v a="$live" -v b="$gen" 'BEGIN { printf "%.3f", a / b }')" \
      "${median:--}" "${worst:--}" "${wait_fraction:--}" "${screen_median:--}" "${screen_worst:--}"
  done
}

start_player low
table
start_player default
table
