#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window under Xvfb: its size and title, keys typed into it, F12, the
# close button, Pause, full screen without a window manager, resizing and full
# screen (under a small window manager of our own), the first window below a
# panel, and the terminal put back after runs under a pseudo-terminal (a
# normal end and a crash).
#
#   bash window_xvfb.sh /path/to/vuly
set -u

vuly=$(realpath "${1:?usage: window_xvfb.sh /path/to/vuly}")
banner='You have been using Vuly v.4(SB)'

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "window_xvfb: SKIPPED: Xvfb is not installed"
  exit 77
fi
for tool in xdotool script stty cc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "window_xvfb: FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
name=window_xvfb
. "$(dirname "$0")/lib/xvfb.sh"
wm_pid=
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; xvfb_cleanup' EXIT
start_xvfb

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

# The colour of points of a window ("root": the whole display), "R,G,B" a line:
# pixel WINDOW X Y [X Y ...].
cat >"$work/pixel.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  if (argc < 4 || argc % 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window w = argv[1][0] == 'r' ? DefaultRootWindow(d) : (Window)strtoul(argv[1], NULL, 0);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 1;
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    unsigned long p = XGetPixel(img, atoi(argv[i]), atoi(argv[i + 1]));
    printf("%lu,%lu,%lu\n", (p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  return 0;
}
EOF
cc -o "$work/pixel" "$work/pixel.c" -lX11 || { echo "window_xvfb: FAIL: cannot build the pixel helper"; exit 1; }

# A window manager that does just enough: maps and configures windows as asked,
# and puts a window full screen (and back) for _NET_WM_STATE_FULLSCREEN.
cat >"$work/tiny_wm.c" <<'EOF'
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
/* A window that went away before its request was served is no reason to stop. */
static int go_on(Display* d, XErrorEvent* e) {
  (void)d;
  fprintf(stderr, "X error %d (request %d), ignored\n", e->error_code, e->request_code);
  return 0;
}
/* With "panel": a panel 48 pixels high at the top of the display, and a frame
   round each window (a title bar of 24, borders of 4), as it tells them. */
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  XSetErrorHandler(go_on);
  Window root = DefaultRootWindow(d);
  int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  const int panel = argc > 1;
  Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  if (panel) {
    long area[4] = {0, 48, sw, sh - 48};
    XChangeProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char*)area, 4);
  }
  Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  Atom supported[] = {state, full};
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  (unsigned char*)supported, 2);
  Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  Atom check_atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(d, root, check_atom, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&check, 1);
  XChangeProperty(d, check, check_atom, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&check, 1);
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  int x = 0, y = 0, is_full = 0;
  unsigned w = 640, h = 480;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapRequest) {
      long frame[4] = {4, 4, 24, 4}; /* left, right, top, bottom */
      if (panel)
        XChangeProperty(d, e.xmaprequest.window, extents, XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char*)frame, 4);
      XMapWindow(d, e.xmaprequest.window);
    }
    /* A full-screen window keeps the whole screen, whatever it asks for. */
    if (e.type == ConfigureRequest) {
      fprintf(stderr, "configure request %dx%d%s\n", e.xconfigurerequest.width,
              e.xconfigurerequest.height, is_full ? " (ignored: full screen)" : "");
      XWindowChanges wc = {e.xconfigurerequest.x, e.xconfigurerequest.y, e.xconfigurerequest.width,
                           e.xconfigurerequest.height, 0, 0, 0};
      if (!is_full)
        XConfigureWindow(d, e.xconfigurerequest.window, e.xconfigurerequest.value_mask & 0xF, &wc);
    }
    if (e.type == ClientMessage && e.xclient.message_type == state &&
        ((Atom)e.xclient.data.l[1] == full || (Atom)e.xclient.data.l[2] == full)) {
      Window win = e.xclient.window, r;
      const long action = e.xclient.data.l[0];  /* 0 remove, 1 add, 2 toggle */
      const int want = action == 2 ? !is_full : action == 1;
      unsigned bw, depth;
      if (want && !is_full) {
        XGetGeometry(d, win, &r, &x, &y, &w, &h, &bw, &depth);
        XChangeProperty(d, win, state, XA_ATOM, 32, PropModeReplace, (unsigned char*)&full, 1);
        XMoveResizeWindow(d, win, 0, 0, sw, sh);
      } else if (!want && is_full) {
        XChangeProperty(d, win, state, XA_ATOM, 32, PropModeReplace, NULL, 0);
        XMoveResizeWindow(d, win, x, y, w, h);
      }
      fprintf(stderr, "full screen %ld: %s\n", action, want ? "on" : "off");
      is_full = want;
    }
    XFlush(d);
  }
}
EOF
cc -o "$work/tiny_wm" "$work/tiny_wm.c" -lX11 || { echo "window_xvfb: FAIL: cannot build the window manager"; exit 1; }

window_size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: *//p'; }


# ---- 1. Keys typed into the window; the default scale fits 1280x1024 twice -------
cd "$work"
"$vuly" --source=demo </dev/null >"$work/keys.out" 2>"$work/keys.err" &
vuly_pid=$!
if id=$(find_window); then
  size=$(window_size "$id")
  [ "$size" = "1280x960" ] && pass "default scale: $size" || fail "default scale: window $size, not 1280x960"
  title=$(xdotool getwindowname "$id")
  [ "$title" = "vuly — demo" ] && pass "the title names the source: $title" || fail "title: $title"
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
# With --data-dir the title names the folder, as a menu launch shows nothing else.
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME= "$vuly" --source=silence --scale=1 --data-dir </dev/null \
  >"$work/close.out" 2>"$work/close.err" &
vuly_pid=$!
if id=$(find_window); then
  size=$(window_size "$id")
  [ "$size" = "640x480" ] && pass "--scale=1: $size" || fail "--scale=1: window $size, not 640x480"
  title=$(xdotool getwindowname "$id")
  [ "$title" = "vuly — silence — files in ~/.local/share/vuly" ] && pass "--data-dir: the title: $title" ||
    fail "--data-dir: the title: $title"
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

# ---- 3b. Full screen without a window manager --------------------------------------
# F11 makes the window cover the display, the whole screen scaled and centred in
# it (scale 2 at (0, 32) on 1280x1024), and F11 again puts it back as it was.
"$vuly" --source=silence --scale=1 </dev/null >"$work/bare.out" 2>"$work/bare.err" &
vuly_pid=$!
if id=$(find_window); then
  black=0,0,0 bg=0,0,81 frame=162,162,162
  before=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: *\([0-9,]*\).*/\1/p')
  xdotool key --window "$id" F11
  for _ in $(seq 50); do [ "$(window_size "$id")" = 1280x1024 ] && break; sleep 0.1; done
  sleep 0.5
  got=$("$work/pixel" root 640 31  123 432  124 432  1000 432 | paste -sd ' ')
  [ "$got" = "$black $bg $frame $bg" ] && pass "F11 without a window manager: the whole screen, scale 2" ||
    fail "F11 without a window manager: the display shows $got ($(window_size "$id"))"
  xdotool key --window "$id" F11
  for _ in $(seq 50); do [ "$(window_size "$id")" = 640x480 ] && break; sleep 0.1; done
  sleep 0.5
  after=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: *\([0-9,]*\).*/\1/p')
  [ "$(window_size "$id")" = 640x480 ] && [ "$after" = "$before" ] &&
    pass "F11 again: back to 640x480 at $after" ||
    fail "F11 again: $(window_size "$id") at $after, not 640x480 at $before"
  # The frame's left edge at screen x 62, the background left of it: scale 1 again.
  got=$("$work/pixel" "$id" 61 200  62 200  0 0 | paste -sd ' ')
  [ "$got" = "$bg $frame $bg" ] && pass "F11 again: the whole screen at scale 1" ||
    fail "F11 again: the window shows $got"
  xdotool key --window "$id" Escape
  wait_exit
  [ "$rc" = 0 ] && pass "full screen without a window manager: exit 0" ||
    fail "full screen without a window manager: exit $rc"
else
  fail "no window appeared for full screen without a window manager"
  cat "$work/bare.err"
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi

# ---- 4. Resized and full screen -----------------------------------------------------
# The screen keeps its 4:3 shape, at a whole scale when the window holds it at
# least once, centred between black bars; F11 and Alt-Enter go full screen and back.
# Points checked: the frame's left edge (screen x 62, y 200, RGB 162,162,162), the
# background just left of it (0,0,81), and the bars.
colours() { "$work/pixel" "$@" | paste -sd ' '; }
expect_colours() {  # WHAT WINDOW "R,G,B ..." X Y ...
  local what=$1 id=$2 want=$3 got
  shift 3
  got=$(colours "$id" "$@")
  [ "$got" = "$want" ] && pass "$what" || fail "$what: $got, not $want"
}
# Waits until the window has the size asked for (and a frame drawn at it).
wait_size() {
  for _ in $(seq 50); do [ "$(window_size "$1")" = "$2" ] && { sleep 0.3; return 0; }; sleep 0.1; done
  return 1
}
"$work/tiny_wm" >"$work/wm.out" 2>"$work/wm.err" &
wm_pid=$!
for _ in $(seq 50); do grep -q ready "$work/wm.out" 2>/dev/null && break; sleep 0.1; done
"$vuly" --source=silence --scale=1 </dev/null >"$work/resize.out" 2>"$work/resize.err" &
vuly_pid=$!
if ! grep -q ready "$work/wm.out"; then
  fail "the window manager did not start: $(cat "$work/wm.err")"
elif id=$(find_window); then
  black=0,0,0 bg=0,0,81 frame=162,162,162
  xdotool windowsize "$id" 800 500
  wait_size "$id" 800x500 || fail "the window was not resized to 800x500"
  # Scale 1 at (80, 10).
  expect_colours "800x500: scale 1, centred between bars" "$id" "$black $bg $frame $black" \
    79 250  141 210  142 210  400 495
  xdotool windowmove "$id" 0 0  # all of it on the screen, where it can be read back
  xdotool windowsize "$id" 1280 1000
  wait_size "$id" 1280x1000 || fail "the window was not resized to 1280x1000"
  # Scale 2 at (0, 20).
  expect_colours "1280x1000: scale 2, centred between bars" "$id" "$black $bg $frame $frame $bg $black" \
    640 19  123 420  124 420  125 421  126 420  640 980
  xdotool windowsize "$id" 320 400
  wait_size "$id" 320x400 || fail "the window was not resized to 320x400"
  # Shrunk to 320x240 at (0, 80).
  expect_colours "320x400: shrunk to the width, bars above and below" "$id" "$black $bg $black" \
    160 79  5 150  160 321
  xdotool windowsize "$id" 800 500
  wait_size "$id" 800x500 || fail "the window was not resized back to 800x500"
  for keys in F11 alt+Return; do
    xdotool key --window "$id" "$keys" 2>/dev/null
    if wait_size "$id" 1280x1024; then
      pass "$keys: full screen"
      xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN &&
        pass "$keys: the window asked for it" || fail "$keys: no _NET_WM_STATE_FULLSCREEN"
      # Scale 2 at (0, 32).
      expect_colours "$keys: the screen fills the width" "$id" "$black $bg $frame" 640 31  123 432  124 432
    else
      fail "$keys: not full screen ($(window_size "$id")): $(cat "$work/resize.err" "$work/wm.err")"
    fi
    xdotool key --window "$id" "$keys" 2>/dev/null
    wait_size "$id" 800x500 && pass "$keys again: back to 800x500" ||
      fail "$keys again: $(window_size "$id"), not 800x500"
  done
  xdotool key --window "$id" Escape 2>/dev/null
  wait_exit
  [ "$rc" = 0 ] && pass "resized and full screen: exit 0" || fail "resized and full screen: exit $rc"
else
  fail "no window appeared to resize"
  cat "$work/resize.err"
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
wm_pid=

# ---- 4b. The first window fits the desktop less its panel ----------------------------
# A panel of 48 at the top and a frame of 24 + 4 leave 948 rows: no room for scale
# 2's 960. The window is at scale 1, its frame below the panel, all of it on the
# display.
"$work/tiny_wm" panel >"$work/wm.out" 2>"$work/wm.err" &
wm_pid=$!
for _ in $(seq 50); do grep -q ready "$work/wm.out" 2>/dev/null && break; sleep 0.1; done
"$vuly" --source=silence </dev/null >"$work/panel.out" 2>"$work/panel.err" &
vuly_pid=$!
if ! grep -q ready "$work/wm.out"; then
  fail "the window manager with a panel did not start: $(cat "$work/wm.err")"
elif id=$(find_window); then
  sleep 0.5
  size=$(window_size "$id")
  top=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: *[0-9]*,\([0-9]*\).*/\1/p')
  [ "$size" = 640x480 ] && pass "below a panel, with a frame: scale 1" ||
    fail "below a panel, with a frame: $size, not 640x480"
  [ -n "$top" ] && [ "$top" -ge 48 ] && [ $((top + 480 + 28)) -le 1024 ] &&
    pass "below a panel, with a frame: on the desktop (top $top)" ||
    fail "below a panel, with a frame: top at $top"
  xdotool key --window "$id" Escape 2>/dev/null
  wait_exit
  [ "$rc" = 0 ] && pass "below a panel: exit 0" || fail "below a panel: exit $rc"
else
  fail "no window appeared below the panel"
  cat "$work/panel.err"
  kill -9 "$vuly_pid" 2>/dev/null
  vuly_pid=
fi
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
wm_pid=
xprop -root -remove _NET_WORKAREA 2>/dev/null

# ---- 5. The display goes away while the window is open ------------------------------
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
  # Mapped is not yet open (the renderer comes after): a display lost before
  # that is no display for the window, exit 2.
  sleep 1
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

# ---- 6. Under a pseudo-terminal: raw while running, put back at the end ----------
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
