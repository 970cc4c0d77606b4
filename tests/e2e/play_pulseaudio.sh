#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --play through a sound server: a private PulseAudio with a null sink, whose
# monitor is recorded while the analyser plays into it. The recording must hold
# the played tone at its frequency, without a gap, starting within the stated
# latency of the launch (with room for start-up); the server's own measure of
# the stream's latency must lie within the stated one. A raw file played to its
# end, with a freeze in the middle, is heard whole and only once. Without a
# server, --play says so in one line.
#
#   bash play_pulseaudio.sh /path/to/vuly
set -uo pipefail

vuly=${1:?usage: play_pulseaudio.sh /path/to/vuly}
[ -x "$vuly" ] || { echo "FAIL: $vuly is not an executable"; exit 1; }
. "$(dirname "$0")/lib/tools.sh"
skip_without play_pulseaudio "no sound server to play into" pulseaudio pactl pacat parec od awk

work=$(mktemp -d /tmp/vuly-play-XXXXXX)
server_pid=
keeper_pid=
recorder_pid=
cleanup() {
  for pid in "$recorder_pid" "$keeper_pid"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/pulseaudio.sh"

# --- no sound system at all --------------------------------------------------
SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/nothing-here" \
  "$vuly" --headless --play --source=tone:1000 --keys=q > "$work/none.out" 2> "$work/none.err"
rc=$?
[ $rc -eq 2 ] || fail "--play without an output device ended with $rc"
[ "$(wc -l < "$work/none.err")" -eq 1 ] && grep -q "^vuly: --play: no sound output device" "$work/none.err" ||
  fail "--play without an output device: $(cat "$work/none.err")"

start_pulse_server || fail "pulseaudio is installed but did not start"

# The null sink runs in blocks of the smallest latency a stream asks for, two
# seconds while none does: a stream of silence that asks for 5 ms stands in for
# a sound card, and the sink's first long block runs out before the test starts.
pacat --latency-msec=5 --format=s16le --rate=48000 --channels=1 < /dev/zero 2> "$work/keeper.log" &
keeper_pid=$!
sleep 2.5

rate=48000
# Records the monitor into $1 (16-bit mono at $rate) in the background.
start_recording() {
  parec --device=vuly_null.monitor --format=s16le --rate=$rate --channels=1 --latency-msec=5 \
    --raw > "$1" 2> "$work/recorder.log" &
  recorder_pid=$!
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.02; done
  fail "the monitor records nothing"
}
stop_recording() {
  kill "$recorder_pid" 2>/dev/null
  wait "$recorder_pid" 2>/dev/null
  recorder_pid=
}

# The recording from sample $2 on, described: "ONSET END HZ GAPS": the first and
# last samples above a quarter of full scale, the frequency between them (the
# median over stretches of 200 ms of their rising zero crossings, so that a
# stretch that a busy machine made the server fill in does not count), and the
# 10 ms stretches between them without sound.
describe() {
  od -An -v -td2 -w2 -j $(($2 * 2)) "$1" | awk -v rate=$rate '
    { v[NR - 1] = $1 + 0 }
    END {
      n = NR; onset = -1; last = -1
      for (i = 0; i < n; i++) if (v[i] > 8192 || v[i] < -8192) { if (onset < 0) onset = i; last = i }
      if (onset < 0) { print -1, -1, 0, 0; exit }
      window = rate / 5; windows = 0
      for (w = onset; w + window <= last; w += window) {
        crossings = 0
        for (i = w + 1; i < w + window; i++) if (v[i - 1] < 0 && v[i] >= 0) crossings++
        per[windows++] = crossings * rate / window
      }
      for (a = 1; a < windows; a++)
        for (b = a; b > 0 && per[b - 1] > per[b]; b--) { t = per[b]; per[b] = per[b - 1]; per[b - 1] = t }
      hz = windows > 0 ? per[int(windows / 2)] : 0
      gaps = 0; chunk = rate / 100
      for (c = onset; c + chunk <= last; c += chunk) {
        loud = 0
        for (i = c; i < c + chunk; i++) if (v[i] > 8192 || v[i] < -8192) { loud = 1; break }
        if (!loud) gaps++
      }
      printf "%d %d %.2f %d\n", onset, last, hz, gaps
    }'
}

# --- a tone, played in real time -----------------------------------------------
start_recording "$work/tone.raw"
launched=$(($(stat -c %s "$work/tone.raw") / 2))
"$vuly" --headless --play --source=tone:1000 --keys='wait:2000' --stats \
  > "$work/tone.out" 2> "$work/tone.err" &
analyser_pid=$!
sleep 1
# The server's view of the analyser's stream: what it holds plus the sink's own.
server_latency_us=$(pactl list sink-inputs | awk '
  /^Sink Input/ { buffer = sink = 0 }
  /Buffer Latency:/ { buffer = $3 }
  /Sink Latency:/ { sink = $3 }
  /application.process.binary = "vuly"/ { print buffer + sink; exit }')
wait "$analyser_pid"
rc=$?
sleep 0.2
stop_recording
[ $rc -eq 0 ] || fail "the analyser ended with $rc while playing"
stated_ms=$(awk -F': ' '/^playback latency ms:/ { print $2 }' "$work/tone.err")
[ -n "$stated_ms" ] || fail "--stats does not state the playback latency: $(cat "$work/tone.err")"
read -r onset last hz gaps < <(describe "$work/tone.raw" "$launched")
echo "tone: onset $onset samples after the launch, $hz Hz, $gaps gaps; stated latency $stated_ms ms," \
  "the server's ${server_latency_us:-?} us"
[ "$onset" -ge 0 ] || fail "the monitor heard nothing"
awk -v hz="$hz" 'BEGIN { exit !(hz > 994 && hz < 1006) }' || fail "the tone came out at $hz Hz"
[ "$gaps" -eq 0 ] || fail "the tone has $gaps gaps of 10 ms"
awk -v s="$stated_ms" 'BEGIN { exit !(s > 0 && s <= 50) }' || fail "a stated latency of $stated_ms ms"
[ -n "$server_latency_us" ] || fail "the server shows no stream of the analyser"
awk -v s="$stated_ms" -v us="$server_latency_us" 'BEGIN { exit !(us / 1000 <= s + 2) }' ||
  fail "the server measures $server_latency_us us, more than the stated $stated_ms ms"
# From the launch: start-up (the program, SDL, the connection to the server)
# and then no more than the latency.
startup_ms=250
awk -v n="$onset" -v s="$stated_ms" -v r=$rate -v up=$startup_ms 'BEGIN { exit !(n * 1000 / r <= s + up) }' ||
  fail "the sound started $((onset * 1000 / rate)) ms after the launch"
duration_ms=$(((last - onset) * 1000 / rate))
[ "$duration_ms" -ge 1900 ] || fail "the tone lasted $duration_ms ms of a two-second run"

# --- a raw file to its end, frozen in the middle --------------------------------
# One second at the card's rate for 44100 Hz, 1,000,000 / 22 Hz: a 1 kHz sine.
LC_ALL=C awk 'BEGIN {
  for (i = 0; i < 45455; i++) printf "%c", int(128.5 + 100 * sin(2 * 3.141592653589793 * 1000 * i * 22 / 1e6))
}' > "$work/second.u8"
start_recording "$work/raw.raw"
launched=$(($(stat -c %s "$work/raw.raw") / 2))
"$vuly" --headless --play --source=raw:"$work/second.u8" --until-end \
  --keys='wait:300 Space wait:300 Space wait:5000' \
  > "$work/raw.out" 2> "$work/raw.err"
rc=$?
sleep 0.2
stop_recording
[ $rc -eq 0 ] || fail "the analyser ended with $rc at the end of the file"
read -r onset last hz gaps < <(describe "$work/raw.raw" "$launched")
duration_ms=$(((last - onset) * 1000 / rate))
echo "raw file: $duration_ms ms heard, $hz Hz, $gaps gaps"
[ "$onset" -ge 0 ] || fail "the monitor heard nothing of the file"
[ "$gaps" -eq 0 ] || fail "the file has $gaps gaps of 10 ms (the freeze must not stop the sound)"
# A second gives only five stretches, and a busy server may fill one or two in:
# the pitch is checked to 1.5%, which still tells the card's rate (1000 Hz) from
# a file played at the device's 44100 Hz (970 Hz).
awk -v hz="$hz" 'BEGIN { exit !(hz > 985 && hz < 1015) }' || fail "the file came out at $hz Hz"
[ "$duration_ms" -ge 940 ] && [ "$duration_ms" -le 1030 ] ||
  fail "one second of file was heard for $duration_ms ms"

echo "PASS: --play through PulseAudio"
