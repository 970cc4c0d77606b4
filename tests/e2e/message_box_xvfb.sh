#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A failure seen from a menu: under Xvfb, with standard error going to a file, a
# bad host option and a capture with no sound server end the run with a message
# box that shows the same line as standard error; the run ends once the box is
# closed. Headless, the line alone.
#
#   bash message_box_xvfb.sh /path/to/vuly
set -u

vuly=$(realpath "${1:?usage: message_box_xvfb.sh /path/to/vuly}")
name=message_box_xvfb

. "$(dirname "$0")/lib/tools.sh"
skip_without "$name" "" Xvfb xdotool xwininfo
# SDL draws its box's text in an X core font, which a bare Xvfb lacks.
if [ ! -d /usr/share/fonts/X11/misc ]; then
  echo "$name: SKIPPED: the X server has no fonts for a message box (xfonts-base)"
  exit 77
fi

work=$(mktemp -d)
. "$(dirname "$0")/lib/xvfb.sh"
start_xvfb
# No sound server, and nothing for SDL's own driver to open either.
export PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH="$work/alsa.conf"
: >"$work/alsa.conf"
unset SDL_AUDIODRIVER VULY_MESSAGE_BOX_FILE

# The box of the run in the background: titled "vuly" alone, where the window
# is "vuly — SOURCE". (xdotool does not find a window that has only a UTF-8
# name, as SDL's box has.)
box_id() { xwininfo -root -tree 2>/dev/null | awk '$2 == "\"vuly\":" { print $1; exit }'; }
find_box() { wait_for box_id; }

# SDL shows its box from a child process: a run that has to be ended takes that
# along, or the box would stay.
end_run() {
  pkill -9 -P "$vuly_pid" 2>/dev/null
  kill -9 "$vuly_pid" 2>/dev/null
  wait_exit
}

cd "$work"
for run in "bad-option --bogus" "no-server --source=capture --keys=wait:5000"; do
  set -- $run
  what=$1
  shift
  "$vuly" "$@" </dev/null >"$work/$what.out" 2>"$work/$what.err" &
  vuly_pid=$!
  if id=$(find_box); then
    pass "$what: a message box"
    sleep 0.5
    kill -0 "$vuly_pid" 2>/dev/null && pass "$what: the run waits for the box" ||
      fail "$what: the run ended with its box open"
    xdotool key --window "$id" Return 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$vuly_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$vuly_pid" 2>/dev/null && { fail "$what: the box does not close"; end_run; } || wait_exit
    [ "$rc" = 2 ] && pass "$what: exit 2 once the box is closed" || fail "$what: exit $rc"
  else
    fail "$what: no message box ($(cat "$work/$what.err"))"
    end_run
  fi
  # (A sanitizer's report may follow the line.)
  [ "$(grep -c '^vuly: ' "$work/$what.err")" -eq 1 ] && head -1 "$work/$what.err" | grep -q '^vuly: ' &&
    pass "$what: one line: $(head -1 "$work/$what.err")" ||
    fail "$what: standard error: $(cat "$work/$what.err")"
done
grep -q "unix:/nonexistent" "$work/no-server.err" && grep -q -- "--source=demo" "$work/no-server.err" ||
  fail "no-server: the line does not name the server and the demo"

# Headless, nothing waits: the line alone.
"$vuly" --headless --source=capture --keys='wait:5000' </dev/null >"$work/headless.out" 2>"$work/headless.err" &
vuly_pid=$!
wait_exit
[ "$rc" = 2 ] && pass "headless: exit 2 at once" || fail "headless: exit $rc"
[ -z "$(box_id)" ] && pass "headless: no box" ||
  fail "headless: a box"

if [ "$failures" -ne 0 ]; then
  echo "$name: $failures failed"
  exit 1
fi
echo "$name: all passed"
