#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Signals that end the process: under a pseudo-terminal, each puts the terminal
# back and the exit status still tells which signal it was. A write in progress
# leaves no temporary file when the file grows past `ulimit -f` (SIGXFSZ), and
# with that signal ignored the failure is told in one line and the exit code is
# 1. Output that cannot be written (/dev/full) is a failure too.
set -u
vuly=$(realpath "${1:?usage: fatal_signals.sh /path/to/vuly}")
for tool in script stty; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fatal_signals: FAIL: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "fatal_signals: FAIL: $*"; failures=$((failures + 1)); }

# ---- Under a pseudo-terminal: raw while running, put back after the signal ------
# (SIGQUIT is left out: a background job has it ignored, and it stays so.)
signals="USR1 USR2 ALRM VTALRM PROF XCPU XFSZ TRAP SYS PIPE RTMIN+3"
cat >"$work/pty.sh" <<EOS
cd "$work"
stty -g >before
for signal in $signals; do
  "$vuly" --headless --source=silence </dev/tty >"\$signal.out" 2>&1 &
  pid=\$!
  raw=no
  for _ in \$(seq 100); do stty -a | grep -q -- '-icanon' && { raw=yes; break; }; sleep 0.05; done
  echo \$raw >"\$signal.raw"
  kill -s \$signal \$pid
  wait \$pid
  echo \$? >"\$signal.rc"
  stty -g >"\$signal.after"
  stty "\$(cat before)"
done
EOS
script -qc "bash $work/pty.sh" /dev/null </dev/null >"$work/pty.log" 2>&1
if [ ! -s "$work/before" ]; then
  fail "the pseudo-terminal run did not start"
  cat "$work/pty.log"
else
  for signal in $signals; do
    number=$(kill -l "$signal")
    [ "$(cat "$work/$signal.raw")" = yes ] || fail "$signal: the terminal never went raw"
    rc=$(cat "$work/$signal.rc")
    [ "$rc" = $((128 + number)) ] || fail "$signal: exit status $rc, not $((128 + number))"
    cmp -s "$work/before" "$work/$signal.after" || fail "$signal: the terminal was left changed"
  done
fi

# ---- A write that passes ulimit -f -------------------------------------------------
temporaries() { find "$work/shots" -name '.*tmp*' | wc -l; }
mkdir -p "$work/shots"
(ulimit -f 100; exec "$vuly" --headless --fast --source=silence --keys='@3 q' \
  --screenshot="$work/shots/s.ppm") </dev/null >/dev/null 2>"$work/xfsz.err"
rc=$?
[ "$rc" = $((128 + $(kill -l XFSZ))) ] || fail "SIGXFSZ: exit status $rc"
[ "$(temporaries)" = 0 ] || fail "SIGXFSZ left a temporary file: $(ls -A "$work/shots")"
[ -e "$work/shots/s.ppm" ] && fail "SIGXFSZ: a part of the screenshot was left"

# The limit in blocks of 512 bytes, below the size of each kind of screenshot.
for shot in s.ppm:100 s.png:1; do
  name=${shot%:*}
  (ulimit -f "${shot#*:}"; trap '' XFSZ; exec "$vuly" --headless --fast --source=silence \
    --keys='@3 q' --screenshot="$work/shots/$name") </dev/null >"$work/efbig.out" 2>"$work/efbig.err"
  rc=$?
  [ "$rc" = 1 ] || fail "$name too large: exit code $rc, not 1"
  # One line: the encoder's own complaint is not printed beside it.
  [ "$(wc -l <"$work/efbig.err")" = 1 ] &&
    grep -q "^vuly: --screenshot: .*$name: File too large$" "$work/efbig.err" ||
    fail "$name too large was not told in one line: $(cat "$work/efbig.err")"
  [ "$(temporaries)" = 0 ] || fail "$name too large left a temporary file"
done

# ---- Output that cannot be written ---------------------------------------------------
# The host's texts, the analyser's help, a switch it does not know and the lines
# it ends with, each the only text of its run.
while read -r -a args; do
  "$vuly" "${args[@]}" </dev/null >/dev/full 2>"$work/full.err"
  rc=$?
  [ "$rc" = 1 ] || fail "${args[*]} >/dev/full: exit code $rc, not 1"
  [ "$(cat "$work/full.err")" = "vuly: cannot write to standard output: No space left on device" ] ||
    fail "${args[*]} >/dev/full: $(cat "$work/full.err")"
done <<'CASES'
--help
--version
-?
-H
--headless --fast --source=silence --keys=q -Z
--headless --fast --source=silence --keys=q
CASES

if [ "$failures" -ne 0 ]; then
  echo "fatal_signals: $failures failed"
  exit 1
fi
echo "fatal_signals: all passed"
