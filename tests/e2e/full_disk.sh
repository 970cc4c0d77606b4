#!/usr/bin/env bash
# Saving the settings and exporting a spectrum onto a file system that is full:
# the writes fail after the files were opened, the old settings file is left
# exactly as it was, no partial or temporary file stays behind, and the analyser
# goes on. Needs a small tmpfs, which only a root that may mount can make.
#
#   bash full_disk.sh /path/to/vuly
set -u

vuly=$(realpath "${1:?usage: full_disk.sh /path/to/vuly}")
name=full_disk
work=$(mktemp -d)
disk="$work/disk"
mkdir "$disk"
cleanup() {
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

if [ "$failures" -ne 0 ]; then
  echo "$name: $failures failed"
  exit 1
fi
echo "$name: all passed"
