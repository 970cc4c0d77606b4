#!/usr/bin/env bash
# A card wired to another DMA channel than the program uses never completes a
# block, so the loop waits for ever. The first SIGTERM is Ctrl-Break (the program
# would end at its next loop test, which never comes); one that follows a while
# later stops it, with the terminal put back and exit code 1.
set -u
vuly=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$vuly" --headless --source=silence --card-dma=2 </dev/null >"$work/out" 2>"$work/err" &
pid=$!
sleep 1
kill -TERM "$pid"
sleep 0.5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "break_unanswered: FAIL: the program ended at the first Ctrl-Break"; exit 1
fi
sleep 2
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -9 "$pid"
  echo "break_unanswered: FAIL: a second Ctrl-Break did not stop it"; exit 1
fi
wait "$pid"
rc=$?
if [ "$rc" != 1 ]; then echo "break_unanswered: FAIL: exit code $rc, not 1"; cat "$work/err"; exit 1; fi
if ! grep -q "Ctrl-Break was not answered" "$work/err"; then
  echo "break_unanswered: FAIL: no message"; cat "$work/err"; exit 1
fi
echo "break_unanswered: all passed"
