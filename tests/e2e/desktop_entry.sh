#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The menu entry as a desktop starts it: valid for desktop-file-validate, its
# actions (the demo, what the machine plays), every Exec line one that vuly
# takes, and the main one run with its files in vuly's own folder under the
# user's data folder, made on first use and named.
#
#   bash desktop_entry.sh /path/to/build/vuly
set -uo pipefail

vuly=$(realpath "${1:?usage: desktop_entry.sh /path/to/build/vuly}")
entry="$(dirname "$0")/../../data/vuly.desktop"

work=$(mktemp -d /tmp/vuly-desktop-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "desktop_entry: FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "desktop_entry: ok: $*"; }

# The Exec line of a group ("Desktop Entry", "Desktop Action demo").
exec_of() {
  awk -v group="[$1]" '/^\[/ { inside = ($0 == group) } inside && /^Exec=/ { sub(/^Exec=/, ""); print }' "$entry"
}

main=$(exec_of "Desktop Entry")
[ "$main" = "vuly --data-dir" ] && pass "Exec=$main" || fail "the main Exec line: $main"
grep -qx 'Actions=demo;monitor;' "$entry" && pass "two actions" || fail "no Actions=demo;monitor;"
demo=$(exec_of "Desktop Action demo")
monitor=$(exec_of "Desktop Action monitor")
[ "$demo" = "vuly --data-dir --source=demo" ] && pass "demo: $demo" || fail "the demo action: $demo"
[ "$monitor" = "vuly --data-dir --source=capture:monitor" ] && pass "monitor: $monitor" ||
  fail "the monitor action: $monitor"

# Each line's options are ones vuly takes (a bad one would end with code 2).
for line in "$main" "$demo" "$monitor"; do
  read -ra words <<< "$line"
  out=$("$vuly" "${words[@]:1}" --version 2>&1)
  [ "$out" = "vuly 4.0" ] && pass "vuly takes: $line" || fail "$line: $out"
done

# The main line from a menu: a fresh home, the data folder not there yet; the
# run started in another folder, as a menu starts it in the home folder.
home="$work/home"
mkdir -p "$home"
read -ra words <<< "$main"
(cd "$home" && env -u XDG_DATA_HOME HOME="$home" "$vuly" "${words[@]:1}" --headless --fast \
   --source=tone:1000 --keys='@3 S Enter F11 q' > "$work/run.out" 2> "$work/run.err")
rc=$?
folder="$home/.local/share/vuly"
[ $rc -eq 0 ] && pass "the main line runs" || fail "the main line ended with $rc: $(cat "$work/run.err")"
[ -d "$folder" ] && pass "its folder is made: ~/.local/share/vuly" || fail "no $folder"
[ "$(stat -c %a "$folder" 2>/dev/null)" = 700 ] && pass "for the user alone" ||
  fail "$folder has mode $(stat -c %a "$folder" 2>/dev/null)"
grep -qxF "vuly: files in $folder" "$work/run.err" && pass "named on standard error" ||
  fail "standard error does not name it: $(cat "$work/run.err")"
[ -f "$folder/VULY.INI" ] && pass "S saves the settings there" || fail "no VULY.INI in $folder"
[ -z "$(ls -A "$home" | grep -v '^\.local$')" ] && pass "nothing else in the home folder" ||
  fail "in the home folder: $(ls -A "$home")"
# The second time the folder is there, and the settings are read from it.
sed -i 's/^FFT length: .*/FFT length: 64/' "$folder/VULY.INI"
(cd "$home" && env -u XDG_DATA_HOME HOME="$home" "$vuly" "${words[@]:1}" --headless --fast \
   --source=tone:1000 --keys='@3 Space Enter "S.TXT" Enter F11 q' > "$work/again.out" 2> "$work/again.err")
rc=$?
[ $rc -eq 0 ] && pass "a second run" || fail "a second run ended with $rc: $(cat "$work/again.err")"
[ "$(wc -l < "$folder/S.TXT" 2>/dev/null)" = 32 ] && pass "reads the settings it saved" ||
  fail "the export of the second run: $(wc -l < "$folder/S.TXT" 2>/dev/null) lines, not 32"
# XDG_DATA_HOME decides where it is set.
(cd "$home" && XDG_DATA_HOME="$work/data" HOME="$home" "$vuly" "${words[@]:1}" --headless --fast \
   --source=silence --keys='@1 S Enter F11 q' > /dev/null 2> "$work/xdg.err")
[ -f "$work/data/vuly/VULY.INI" ] && pass "XDG_DATA_HOME/vuly" ||
  fail "not in XDG_DATA_HOME/vuly: $(cat "$work/xdg.err")"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$entry" > "$work/validate.log" 2>&1 &&
    pass "desktop-file-validate" || fail "desktop-file-validate: $(cat "$work/validate.log")"
else
  echo "desktop_entry: SKIPPED: desktop-file-validate is not installed (desktop-file-utils)"
  [ "$failures" -eq 0 ] && exit 77
fi

if [ "$failures" -ne 0 ]; then
  echo "desktop_entry: $failures failed"
  exit 1
fi
echo "desktop_entry: all passed"
