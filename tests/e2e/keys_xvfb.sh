#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keys that need modifiers, typed into the real window under Xvfb, arrive as the
# BIOS delivers them: Ctrl-Right narrows the frequency span, Alt-Up steps the
# linear amplitude scale, '+' and '_' change the decay speed, '?' shows a help
# page; S and Enter save what they did. Then Pause (Ctrl-Break) at an open S
# prompt cancels it and ends the program normally.
#
#   bash keys_xvfb.sh /path/to/vuly
set -u

vuly=$(realpath "${1:?usage: keys_xvfb.sh /path/to/vuly}")
name=keys_xvfb

if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
  echo "$name: SKIPPED: Xvfb or xdotool is not installed"
  exit 77
fi

work=$(mktemp -d)
. "$(dirname "$0")/lib/xvfb.sh"
start_xvfb

cd "$work"
"$vuly" --source=silence --scale=1 --screenshot="$work/window.ppm" </dev/null >"$work/out" 2>"$work/err" &
vuly_pid=$!
if ! id=$(find_window); then
  echo "$name: FAIL: no window appeared"
  cat "$work/err"
  exit 1
fi

for key in ctrl+Right alt+Up plus plus underscore question s Return Escape; do
  xdotool key --window "$id" "$key"
  sleep 0.15
done
wait_exit
[ "$rc" = 0 ] && pass "exit 0" || fail "exit $rc"

ini=$(cat "$work/VULY.INI" 2>/dev/null)
check_line() {
  grep -qxF "$1" <<<"$ini" && pass "$2: $1" || fail "$2: no line '$1' in the saved settings"
}
check_line "Frequency factor: 1.18921" "Ctrl-Right"
check_line "Base frequency: 1754.12" "Ctrl-Right"
check_line "Max amp: 0.9" "Alt-Up"
check_line "Decay factor: 0.9025" "'+' '+' '_'"

# The header panel (rows 0 to 93) at the end: help page 1, as the same keys give
# from a script, and not the information page. A PPM's pixels follow its 15-byte
# header.
header() { tail -c +16 "$1" | head -c $((640 * 94 * 3)) | od -An -tx1; }
mkdir "$work/scripted"
(cd "$work/scripted" &&
  "$vuly" --headless --fast --source=silence --screenshot=help.ppm \
    --keys='Ctrl-Right Alt-Up + + _ ? S Enter q' >/dev/null 2>&1 &&
  "$vuly" --headless --fast --source=silence --screenshot=info.ppm --keys='q' >/dev/null 2>&1)
if [ -s "$work/window.ppm" ] && [ -s "$work/scripted/help.ppm" ]; then
  [ "$(header "$work/window.ppm")" = "$(header "$work/scripted/help.ppm")" ] &&
    [ "$(header "$work/window.ppm")" != "$(header "$work/scripted/info.ppm")" ] &&
    pass "'?': help page 1, as from a script" || fail "'?': the header is not help page 1"
else
  fail "'?': a screenshot is missing"
fi

# Ctrl-Break (Pause in the window) while the S prompt is open: the prompt is
# cancelled and the program ends normally, without waiting for more keys.
mkdir "$work/pause"
cd "$work/pause"
"$vuly" --source=silence --scale=1 </dev/null >"$work/pause.out" 2>"$work/pause.err" &
vuly_pid=$!
if id=$(find_window); then
  xdotool key --window "$id" s
  sleep 0.3
  xdotool key --window "$id" Pause
  wait_exit
  [ "$rc" = 0 ] && pass "Pause at a prompt: exit 0" || fail "Pause at a prompt: exit $rc"
  grep -qF 'You have been using Vuly v.4(SB)' "$work/pause.out" && pass "Pause at a prompt: the banner" ||
    fail "Pause at a prompt: no banner"
  [ -z "$(ls -A "$work/pause")" ] && pass "Pause at a prompt: nothing saved" ||
    fail "Pause at a prompt: $(ls -A "$work/pause")"
else
  fail "no window appeared for Pause at a prompt"
fi
cd "$work"

if [ "$failures" -ne 0 ]; then
  echo "$name: $failures failed"
  cat "$work/err"
  exit 1
fi
echo "$name: all passed"
