#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A sound server that stops answering or dies, through a private PulseAudio:
#   stopped (SIGSTOP) before the start: capture, --play and --list-sources each
#   end with one line that names the server and exit 2, and a Ctrl-Break ends
#   the wait at once (the line says so);
#   stopped under a running capture or --play: one line says the device is
#   lost, another that it is back once the server goes on; the program ends when
#   asked even while the server is stopped;
#   killed under a running capture or --play: the device is lost, and once a
#   server is started again it is back: the capture hears a tone again, the
#   player's stream is on the new server;
#   the window's title says the device is lost while it is (under Xvfb, when it
#   is installed).
#
#   bash server_faults_pulseaudio.sh /path/to/vuly
set -uo pipefail

vuly=${1:?usage: server_faults_pulseaudio.sh /path/to/vuly}
[ -x "$vuly" ] || { echo "FAIL: $vuly is not an executable"; exit 1; }
. "$(dirname "$0")/lib/tools.sh"
skip_without server_faults_pulseaudio "no sound server to stop" pulseaudio pactl paplay od awk timeout

work=$(mktemp -d /tmp/vuly-faults-XXXXXX)
server_pid=
player_pid=
analyser_pid=
xvfb_pid=
cleanup() {
  # timeout hands the signal on to the analyser, which ends within two seconds.
  [ -n "$analyser_pid" ] && kill "$analyser_pid" 2>/dev/null && wait "$analyser_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  if [ -n "$server_pid" ]; then
    kill -CONT "$server_pid" 2>/dev/null
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/pulseaudio.sh"
. "$(dirname "$0")/lib/bars.sh"

start_pulse_server || fail "pulseaudio is installed but did not start"
server="unix:$work/run/pulse/native"

# A run that does not end is a fault of its own: the guard kills it (exit 137).
guard=20

# SIGSTOP, and until the server is seen stopped: a client that came in between
# would be answered.
stop_server() {
  kill -STOP "$server_pid"
  for _ in $(seq 100); do
    grep -q '^State:.*(stopped)' "/proc/$server_pid/status" 2>/dev/null && return 0
    sleep 0.01
  done
  fail "the server does not stop: $(grep '^State:' "/proc/$server_pid/status")"
}
still_stopped() {
  grep -q '^State:.*(stopped)' "/proc/$server_pid/status" ||
    fail "the server runs again: $(grep '^State:' "/proc/$server_pid/status")"
}

# Exactly one line on standard error, which is $2.
one_line() {
  local log=$1 wanted=$2
  [ "$(wc -l < "$log")" -eq 1 ] && [ "$(cat "$log")" = "$wanted" ]
}

# Waits (ten seconds at most) for a line matching $2 in $1.
wait_for_line() {
  for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  return 1
}

# --- stopped before the start ------------------------------------------------
stop_server
did_not=" the sound server $server did not answer in 2 seconds"
at_break=" the sound server $server had not answered at Ctrl-Break"
cases=(
  "list|vuly: --list-sources:|--list-sources"
  "capture|vuly: capture:|--headless --source=capture"
  "play|vuly: --play:|--headless --play --source=tone:100"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name lead args <<< "$c"
  still_stopped
  # shellcheck disable=SC2086
  timeout -s KILL $guard "$vuly" $args > "$work/$name.out" 2> "$work/$name.err"
  rc=$?
  [ $rc -eq 2 ] || fail "$name with the server stopped ended with $rc: $(cat "$work/$name.err" "$work/$name.out")"
  one_line "$work/$name.err" "$lead$did_not" ||
    fail "$name with the server stopped: $(cat "$work/$name.err")"
  echo "stopped server, $name: $(cat "$work/$name.err")"

  still_stopped
  # shellcheck disable=SC2086
  timeout -s KILL $guard "$vuly" $args > "$work/$name-break.out" 2> "$work/$name-break.err" &
  analyser_pid=$!
  sleep 0.3
  kill -INT "$analyser_pid"
  wait "$analyser_pid"
  rc=$?
  analyser_pid=
  [ $rc -eq 2 ] || fail "$name, Ctrl-Break with the server stopped: ended with $rc: $(cat "$work/$name-break.err")"
  one_line "$work/$name-break.err" "$lead$at_break" ||
    fail "$name, Ctrl-Break with the server stopped: $(cat "$work/$name-break.err")"
done
kill -CONT "$server_pid"

# --- stopped under a running capture and --play -------------------------------
capture_device="Monitor of Null Output (vuly_null.monitor)"
cases=(
  "capture|vuly: capture device lost: $capture_device|vuly: capture device back: $capture_device|--source=capture:null"
  "play|vuly: --play: sound output device lost|vuly: --play: sound output device back|--play --source=tone:300"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name lost back args <<< "$c"
  # Stopped, then going on: lost, then back.
  # shellcheck disable=SC2086
  timeout -s KILL $guard "$vuly" --headless $args > "$work/$name-stop.out" 2> "$work/$name-stop.err" &
  analyser_pid=$!
  sleep 1
  stop_server
  wait_for_line "$work/$name-stop.err" "$lost" || fail "$name: no line when the server stopped: $(cat "$work/$name-stop.err")"
  kill -CONT "$server_pid"
  wait_for_line "$work/$name-stop.err" "$back" || fail "$name: no line when the server went on: $(cat "$work/$name-stop.err")"
  kill -INT "$analyser_pid"
  wait "$analyser_pid"
  rc=$?
  analyser_pid=
  [ $rc -eq 0 ] || fail "$name: a server stopped and continued, then a Ctrl-Break: ended with $rc"
  [ "$(grep -c "$lost" "$work/$name-stop.err")" -eq 1 ] && [ "$(grep -c "$back" "$work/$name-stop.err")" -eq 1 ] ||
    fail "$name: lost and back once each: $(cat "$work/$name-stop.err")"
  echo "$name, server stopped and continued: $(grep -c . "$work/$name-stop.err") lines"

  # Asked to end while the server is still stopped.
  # shellcheck disable=SC2086
  timeout -s KILL $guard "$vuly" --headless $args > "$work/$name-held.out" 2> "$work/$name-held.err" &
  analyser_pid=$!
  sleep 1
  stop_server
  wait_for_line "$work/$name-held.err" "$lost" || fail "$name: no line when the server stopped: $(cat "$work/$name-held.err")"
  kill -INT "$analyser_pid"
  wait "$analyser_pid"
  rc=$?
  analyser_pid=
  kill -CONT "$server_pid"
  [ $rc -eq 0 ] || fail "$name: ended with $rc when asked to end with its server stopped: $(cat "$work/$name-held.err")"
done

# --- the window's title while the device is lost ---------------------------------
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  display=":$(tr -d '[:space:]' < "$work/display")"
  title_is() {
    for _ in $(seq 100); do
      [ "$(DISPLAY=$display xdotool search --name '^vuly ' getwindowname 2>/dev/null | head -1)" = "$1" ] && return 0
      sleep 0.1
    done
    return 1
  }
  DISPLAY=$display timeout -s KILL $guard "$vuly" --source=capture:null < /dev/null \
    > "$work/title.out" 2> "$work/title.err" &
  analyser_pid=$!
  named="vuly — capture: $capture_device"
  title_is "$named" || fail "the window's title does not name the device"
  stop_server
  title_is "$named (lost)" || fail "the window's title does not say the device is lost"
  kill -CONT "$server_pid"
  title_is "$named" || fail "the window's title does not name the device once it is back"
  kill -INT "$analyser_pid"
  wait "$analyser_pid"
  analyser_pid=
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  echo "window title while lost: $named (lost)"
else
  echo "(Xvfb or xdotool is not installed: the window's title is not checked)"
fi

# --- killed under a running capture and --play, then started again ------------
restart_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null
  server_pid=
  sleep 0.5
  start_pulse_server || fail "pulseaudio did not start again"
}

tone_hz=4000
make_tone $tone_hz 10 "$work/tone.raw"
expected=$(awk -v hz=$tone_hz 'BEGIN { printf "%d", 64 + int(hz * 1024 / (1e6 / 22) + 0.5) }')
timeout -s KILL $guard "$vuly" --headless --source=capture:null --screenshot="$work/back.ppm" \
  > "$work/capture-killed.out" 2> "$work/capture-killed.err" &
analyser_pid=$!
wait_for_line "$work/capture-killed.err" "capturing from" || fail "capture did not start: $(cat "$work/capture-killed.err")"
restart_server
wait_for_line "$work/capture-killed.err" "capture device lost: $capture_device" ||
  fail "capture: no line when the server died: $(cat "$work/capture-killed.err")"
wait_for_line "$work/capture-killed.err" "capture device back: $capture_device" ||
  fail "capture: no line when the server came back: $(cat "$work/capture-killed.err")"
paplay --raw --format=s16le --rate=44100 --channels=1 "$work/tone.raw" 2> "$work/player.log" &
player_pid=$!
sleep 1.5
kill -INT "$analyser_pid"
wait "$analyser_pid"
rc=$?
analyser_pid=
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null
player_pid=
[ $rc -eq 0 ] || fail "capture: ended with $rc after its server died and came back"
[ -s "$work/back.ppm" ] || fail "no screenshot after the server came back"
read -r column top < <(tallest_bar "$work/back.ppm")
echo "capture, server killed and started again: tallest bar at column $column (top row $top), expected $expected"
[ "$column" -ge $((expected - 1)) ] && [ "$column" -le $((expected + 1)) ] && [ "$top" -lt 350 ] ||
  fail "the tone played on the new server is not heard"

timeout -s KILL $guard "$vuly" --headless --play --source=tone:300 > "$work/play-killed.out" 2> "$work/play-killed.err" &
analyser_pid=$!
sleep 1
restart_server
wait_for_line "$work/play-killed.err" "vuly: --play: sound output device lost" ||
  fail "--play: no line when the server died: $(cat "$work/play-killed.err")"
wait_for_line "$work/play-killed.err" "vuly: --play: sound output device back" ||
  fail "--play: no line when the server came back: $(cat "$work/play-killed.err")"
pactl list sink-inputs | grep -q 'application.process.binary = "vuly"' ||
  fail "--play: the player's stream is not on the new server"
kill -INT "$analyser_pid"
wait "$analyser_pid"
rc=$?
analyser_pid=
[ $rc -eq 0 ] || fail "--play: ended with $rc after its server died and came back"
echo "--play, server killed and started again: $(paste -sd ';' "$work/play-killed.err")"

echo "PASS: a sound server that stops or dies"
