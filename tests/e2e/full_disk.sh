#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saving the settings and exporting a spectrum onto a file system that is full:
# the writes fail after the files were opened, the old settings file is left
# exactly as it was, no partial or temporary file stays behind, and the analyser
# goes on. The outputs named on the command line (a screenshot, the key record)
# onto it: the run fails with one line that says why. Needs a small tmpfs, which
# only a root that may mount can make.
#
#   bash full_disk.sh /path/to/vuly
set -u

vuly=$(realpath "${1:?usage: full_disk.sh /path/to/vuly}")
name=full_disk
work=$(mktemp -d)
disk="$work/disk"
mkdir "$disk"
cleanup() {
  cd / # a busy mount point is not unmounted
  umount "$disk" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! mount -t tmpfs -o size=64k,nr_inodes=64 tmpfs "$disk" 2>/dev/null; then
  echo "$name: SKIPPED: cannot mount a tmpfs here (needs root and mount rights)"
  exit 77
fi

failures=0
fail() { echo "$name: FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "$name: ok: $*"; }

printf 'Sample rate: 8000\n' >"$disk/VULY.INI"
# Fill what is left, so that the next byte written finds no room.
dd if=/dev/zero of="$disk/filler" bs=1k 2>/dev/null
sync

cd "$disk"
"$vuly" --headless --fast --source=tone:1000 \
  --keys='@2 S Enter x @2 Space Enter "SPECTRUM.TXT" Enter x q' >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" = 0 ] && pass "exit 0: the analyser went on" || fail "exit $rc: $(cat "$work/err")"
grep -qF 'You have been using Vuly v.4(SB)' "$work/out" && pass "the banner" || fail "no banner"
[ "$(cat "$disk/VULY.INI")" = "Sample rate: 8000" ] && pass "the old settings file is as it was" ||
  fail "the settings file changed: $(head -c 200 "$disk/VULY.INI")"
left=$(ls -A "$disk" | grep -v -x -e VULY.INI -e filler)
[ -z "$left" ] && pass "no partial or temporary file" || fail "left behind: $left"

# What is named, its option, and the one line that tells the failure.
while IFS='|' read -r what option told; do
  "$vuly" --headless --fast --source=tone:1000 --keys='@2 x @2 q' "$option" \
    >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = 1 ] && pass "$what: exit 1" || fail "$what: exit $rc: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -qx -e "$told" "$work/err" && pass "$what: one line" ||
    fail "$what: $(cat "$work/err")"
  rm -f "$disk/KEYS.TXT"
  left=$(ls -A "$disk" | grep -v -x -e VULY.INI -e filler)
  [ -z "$left" ] || fail "$what: left behind: $left"
done <<'CASES'
a PNG screenshot|--screenshot=SHOT.PNG|vuly: --screenshot: SHOT.PNG: No space left on device
a PPM screenshot|--screenshot=SHOT.PPM|vuly: --screenshot: SHOT.PPM: No space left on device
the key record|--record-keys=KEYS.TXT|vuly: --record-keys: KEYS.TXT: cannot be written (No space left on device); the record stops before that key
CASES

if [ "$failures" -ne 0 ]; then
  echo "$name: $failures failed"
  exit 1
fi
echo "$name: all passed"
