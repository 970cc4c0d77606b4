#!/usr/bin/env bash
# The real window under Xvfb: its size, keys typed into it, F12, the close
# button, Pause, and the terminal put back after runs under a pseudo-terminal
# (a normal end and a crash).
#
#   bash window_xvfb.sh /path/to/vuly
set -u

vuly=$(realpath "${1:?usage: window_xvfb.sh /path/to/vuly}")
banner='You have been using Vuly v.4(SB)'

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "window_xvfb: SKIPPED: Xvfb is not installed"
  exit 0
fi
for tool in xdotool script stty cc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "window_xvfb: FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
vuly_pid=
cleanup() {
  [ -n "$vuly_pid" ] && kill -9 "$vuly_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "window_xvfb: FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "window_xvfb: ok: $*"; }

# Xvfb picks a free display and tells its number on the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window_xvfb: FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

# What a window manager sends when its close button is pressed.
cat >"$work/wm_delete.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = (Window)strtoul(argv[1], NULL, 0);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}
EOF
cc -o "$work/wm_delete" "$work/wm_delete.c" -lX11 || { echo "window_xvfb: FAIL: cannot build the WM_DELETE helper"; exit 1; }

# The window of the run in the background, once it is mapped.
find_window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name '^Vuly$' 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$vuly_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

window_size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: *//p'; }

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

# ---- 1. Keys typed into the window; the default scale fits 1280x1024 twice -------
cd "$work"
"$vuly" --source=demo </dev/null >"$work/keys.out" 2>"$work/keys.err" &
vuly_pid=$!
if id=$(find_window); then
  size=$(window_size "$id")
  [ "$size" = "1280x960" ] && pass "default scale: $size" || fail "default scale: window $size, not 1280x960"
  xdotool key --window "$id" x
  sleep 0.3
  kill -0 "$vuly_pid" 2>/dev/null && pass "a key that does nothing leaves it running" ||
    fail "x ended the program"
  xdotool key --window "$id" F12
  for _ in $(seq 50); do [ -s "$work/vuly-0001.png" ] && break; sleep 0.1; done
  # The PNG signature, then IHDR with width 640 and height 480.
  header=$(head -c 24 "$work/vuly-0001.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "$header" = "89504e470d0a1a0a0000000d4948445200000280000001e0" ] &&
    pass "F12: vuly-0001.png of 640x480" || fail "F12: no 640x480 vuly-0001.png ($header)"
  xdotool key --window "$id" Escape
  wait_exit
  [ "$rc" = 0 ] && pass "Esc in the window: exit 0" || fail "Esc in the window: exit $rc"
  grep -qF "$banner" "$work/keys.out" && pass "Esc: the banner" || fail "Esc: no banner"
else
  fail "no window appeared"
  cat "$work/keys.err"
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi

# ---- 2. The close button, at scale 1 ---------------------------------------------
"$vuly" --source=silence --scale=1 </dev/null >"$work/close.out" 2>"$work/close.err" &
vuly_pid=$!
if id=$(find_window); then
  size=$(window_size "$id")
  [ "$size" = "640x480" ] && pass "--scale=1: $size" || fail "--scale=1: window $size, not 640x480"
  "$work/wm_delete" "$id"
  wait_exit
  [ "$rc" = 0 ] && pass "close button: exit 0" || fail "close button: exit $rc"
  grep -qF "$banner" "$work/close.out" && pass "close button: the banner" || fail "close button: no banner"
else
  fail "no window appeared at --scale=1"
  cat "$work/close.err"
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi

# ---- 3. Pause in the window is Ctrl-Break ------------------------------------------
"$vuly" --source=silence --scale=1 </dev/null >"$work/pause.out" 2>"$work/pause.err" &
vuly_pid=$!
if id=$(find_window); then
  xdotool key --window "$id" Pause
  wait_exit
  [ "$rc" = 0 ] && pass "Pause: exit 0" || fail "Pause: exit $rc"
  grep -qF "$banner" "$work/pause.out" && pass "Pause: the banner" || fail "Pause: no banner"
else
  fail "no window appeared for Pause"
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi

# ---- 4. The display goes away while the window is open ------------------------------
# As if the window were closed: the normal shut-down, its screenshot, exit 0.
exec 3>"$work/display2"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb2.log" 2>&1 &
xvfb2_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.1; done
DISPLAY=":$(tr -d '[:space:]' <"$work/display2")" "$vuly" --source=silence --scale=1 \
  --screenshot="$work/lost.png" </dev/null >"$work/lost.out" 2>"$work/lost.err" &
vuly_pid=$!
if DISPLAY=":$(tr -d '[:space:]' <"$work/display2")" find_window >/dev/null; then
  kill "$xvfb2_pid"
  wait "$xvfb2_pid" 2>/dev/null
  wait_exit
  [ "$rc" = 0 ] && pass "display gone: exit 0" || { fail "display gone: exit $rc"; cat "$work/lost.err"; }
  grep -qF "$banner" "$work/lost.out" && pass "display gone: the banner" || fail "display gone: no banner"
  header=$(head -c 8 "$work/lost.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "$header" = "89504e470d0a1a0a" ] && pass "display gone: the screenshot" ||
    fail "display gone: no screenshot"
  grep -q "the display went away" "$work/lost.err" && pass "display gone: told" ||
    fail "display gone: not told ($(cat "$work/lost.err"))"
else
  fail "no window appeared on the second display"
  kill "$xvfb2_pid" 2>/dev/null
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi

# ---- 5. Under a pseudo-terminal: raw while running, put back at the end ----------
# A normal end (the script quits) and a crash (SIGSEGV) both leave the terminal
# as they found it.
cat >"$work/pty.sh" <<EOF
cd "$work"
stty -g >before
"$vuly" --source=silence --keys='@3 q' >normal.out 2>&1
echo \$? >normal.rc
stty -g >after-normal
"$vuly" --source=silence </dev/tty >crash.out 2>&1 &
pid=\$!
for _ in \$(seq 100); do stty -a | grep -q -- '-icanon' && break; sleep 0.1; done
stty -a >during
kill -SEGV \$pid
wait \$pid
echo \$? >crash.rc
stty -g >after-crash
EOF
script -qc "bash $work/pty.sh" /dev/null </dev/null >"$work/pty.log" 2>&1
if [ ! -s "$work/before" ]; then
  fail "the pseudo-terminal run did not start"
  cat "$work/pty.log"
else
  [ "$(cat "$work/normal.rc" 2>/dev/null)" = 0 ] && pass "under a terminal: exit 0" ||
    fail "under a terminal: exit $(cat "$work/normal.rc" 2>/dev/null)"
  grep -qF "$banner" "$work/normal.out" && pass "under a terminal: the banner" ||
    fail "under a terminal: no banner"
  cmp -s "$work/before" "$work/after-normal" && pass "terminal settings put back after the end" ||
    fail "terminal settings differ after the end: $(cat "$work/before") / $(cat "$work/after-normal")"
  grep -qw -- '-icanon' "$work/during" && grep -qw -- '-echo' "$work/during" &&
    pass "raw mode while running" || fail "the terminal was not raw while running"
  [ "$(cat "$work/crash.rc" 2>/dev/null)" = 139 ] && pass "SIGSEGV still ends it as a crash" ||
    fail "after SIGSEGV: exit $(cat "$work/crash.rc" 2>/dev/null), not 139"
  cmp -s "$work/before" "$work/after-crash" && pass "terminal settings put back after a crash" ||
    fail "terminal settings differ after a crash: $(cat "$work/before") / $(cat "$work/after-crash")"
fi

if [ "$failures" -ne 0 ]; then
  echo "window_xvfb: $failures failed"
  exit 1
fi
echo "window_xvfb: all passed"
