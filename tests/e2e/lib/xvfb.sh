# SPDX-License-Identifier: MIT
# Shared by the window tests: a private Xvfb on a free display, and waiting for a
# vuly window. Source it after setting `work` (a scratch folder) and `name` (the
# test's name for its messages); it sets DISPLAY and tears Xvfb down at exit.

failures=0
fail() { echo "$name: FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "$name: ok: $*"; }

xvfb_pid=
vuly_pid=
xvfb_cleanup() {
  [ -n "$vuly_pid" ] && kill -9 "$vuly_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap xvfb_cleanup EXIT

# Xvfb picks a free display and tells its number on the descriptor.
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "$name: FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
}

# What LOOKUP (a command) prints, looked for every 0.1 s for up to
# 15 s while the run in the background lives; 1 when none comes.
wait_for() {
  local id
  for _ in $(seq 150); do
    id=$("$@")
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$vuly_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The window of the run in the background, once it is mapped (its title is
# "vuly — SOURCE").
window_id() { xdotool search --onlyvisible --name '^vuly ' 2>/dev/null | head -1; }
find_window() { wait_for window_id; }

# Waits up to 20 s for the run in the background to end; its exit code in rc.
wait_exit() {
  for _ in $(seq 200); do
    kill -0 "$vuly_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$vuly_pid" 2>/dev/null; then
    kill -9 "$vuly_pid"
    wait "$vuly_pid" 2>/dev/null
    rc=timeout
  else
    wait "$vuly_pid"
    rc=$?
  fi
  vuly_pid=
}
