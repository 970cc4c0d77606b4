#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page renders with man -l, without a warning, and keeps up with the
# program: every host option of --help and every switch of -? is in it, and so
# are the 23 lines of the settings file.
#
#   bash man_page.sh /path/to/vuly
set -uo pipefail

vuly=$(realpath "${1:?usage: man_page.sh /path/to/vuly}")
page="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/vuly.1"

if ! command -v man > /dev/null; then
  echo "man_page: SKIPPED: man is not installed"
  exit 77
fi
work=$(mktemp -d /tmp/vuly-man-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "man_page: FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "man_page: ok: $*"; }

MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -l "$page" > "$work/page.txt" 2> "$work/warnings.txt"
[ -s "$work/page.txt" ] && pass "man -l renders the page" || fail "man -l rendered nothing"
[ ! -s "$work/warnings.txt" ] && pass "no warnings" || fail "warnings: $(cat "$work/warnings.txt")"

for section in NAME SYNOPSIS DESCRIPTION "HOST OPTIONS" SOURCES SWITCHES KEYS "FREEZE MODE" \
               "SETTINGS FILE" "KEY SCRIPTS" ENVIRONMENT "EXIT STATUS" EXAMPLES FILES; do
  grep -qx "$section" "$work/page.txt" || fail "no section $section"
done

# The host options as --help gives them ("  --scale=N  ..."), and the switches'
# letters as -? gives them ("-Snumber sets ...").
"$vuly" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' > "$work/options.txt"
[ -s "$work/options.txt" ] || fail "--help lists no options"
while read -r option; do
  grep -q -- "$option" "$work/page.txt" || fail "the page does not describe $option"
done < "$work/options.txt"
"$vuly" --headless --fast --source=silence -? | sed -n 's/^\(-[A-Z?]*\).*/\1/p' | cut -c1-3 > "$work/switches.txt"
[ -s "$work/switches.txt" ] || fail "-? lists no switches"
while read -r switch; do
  grep -q -- "$switch" "$work/page.txt" || fail "the page does not describe $switch"
done < "$work/switches.txt"

settings=$(sed -n '/^ *Sample rate: /,/^ *Cursor lower color: /p' "$work/page.txt" | grep -c ':')
[ "$settings" -eq 23 ] && pass "the settings file's 23 lines" || fail "the settings file shows $settings lines, not 23"

if [ "$failures" -ne 0 ]; then
  echo "man_page: $failures failed"
  exit 1
fi
echo "man_page: all passed"
