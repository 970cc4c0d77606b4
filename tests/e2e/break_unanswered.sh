#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A card wired to another DMA channel or IRQ than the program uses never completes
# a block, so the loop waits for ever. One SIGTERM, SIGHUP or SIGINT (Ctrl-Break)
# is enough all the same: as the BIOS stores a word for Ctrl-Break, the key test
# then reports a key, the wait ends and the program shuts down normally, within
# two seconds. Meanwhile, after two seconds of waiting, one line tells what the
# program set up and how the card is wired.
set -u
vuly=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "break_unanswered: FAIL: $*"; failures=$((failures + 1)); }

# Waits up to $2 tenths of a second for process $1 to end.
ended_within() {
  for _ in $(seq "$2"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

one_signal() {
  local signal=$1; shift
  local what="$signal $*"
  "$vuly" --headless --source=silence "$@" </dev/null >"$work/out" 2>"$work/err" &
  local pid=$!
  sleep 2.5
  kill -"$signal" "$pid"
  # Two seconds, and a margin for a loaded machine.
  if ! ended_within "$pid" 40; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    fail "$what: one signal did not stop it"
    return
  fi
  wait "$pid"
  local rc=$?
  [ "$rc" = 0 ] || fail "$what: exit code $rc, not 0"
  grep -q "You have been using Vuly" "$work/out" || fail "$what: no banner"
  local told
  told=$(grep -c "^vuly: no block has completed for 2 seconds: the program set up DMA channel 1 and IRQ 5 and asked the card at port 220 to record; the card is wired to port 220, " "$work/err")
  [ "$told" = 1 ] || { fail "$what: the wiring was told $told times, not once"; cat "$work/err"; }
}

one_signal TERM --card-dma=2
one_signal HUP --card-dma=2
one_signal INT --card-irq=7
one_signal TERM --card-dma=2 --fast
one_signal INT --card-irq=7 --fast

# A program that answers is not cut short: the same signal ends it normally.
"$vuly" --headless --source=silence </dev/null >"$work/out" 2>"$work/err" &
pid=$!
sleep 1
kill -TERM "$pid"
ended_within "$pid" 40 || kill -9 "$pid"
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "an answered SIGTERM: exit code $rc, not 0"
grep -q "You have been using Vuly" "$work/out" || fail "an answered SIGTERM: no banner"
[ -s "$work/err" ] && fail "an answered SIGTERM: $(cat "$work/err")"

# A file of one frame at the highest rate, looping, at a low card rate: each
# block is thousands of turns round the file, done quickly enough that the
# program still answers Ctrl-Break itself.
# 16-bit mono PCM at 10,000,000 Hz (00989680h), one frame of 2000h.
printf 'RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x96\x98\0\0\x2d\x31\x01\x02\0\x10\0data\x02\0\0\0\0\x20' \
  >"$work/one.wav"
"$vuly" --headless --fast --loop --source=file:"$work/one.wav" -S22050 -F2048 </dev/null \
  >"$work/out" 2>"$work/err" &
pid=$!
sleep 1
kill -TERM "$pid"
ended_within "$pid" 40 || kill -9 "$pid"
wait "$pid"
rc=$?
[ "$rc" = 0 ] || { fail "a tiny file at 10 MHz: exit code $rc, not 0"; cat "$work/err"; }

if [ "$failures" -ne 0 ]; then
  echo "break_unanswered: $failures failed"
  exit 1
fi
echo "break_unanswered: all passed"
