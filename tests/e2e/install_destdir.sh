#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch DESTDIR, as a packager would, and runs the
# installed binary headless: the program, its manual page, desktop entry, icon
# and terms land in the GNU directories, and the binary runs from there.
#
#   bash install_destdir.sh /path/to/build/vuly
set -uo pipefail

vuly=$(realpath "${1:?usage: install_destdir.sh /path/to/build/vuly}")
build=$(dirname "$vuly")
banner='You have been using Vuly v.4(SB)'

work=$(mktemp -d /tmp/vuly-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "install: FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "install: ok: $*"; }

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$work/install.log" 2>&1 ||
  { echo "install: FAIL: cmake --install failed"; cat "$work/install.log"; exit 1; }

for file in usr/bin/vuly usr/share/man/man1/vuly.1.gz usr/share/applications/vuly.desktop \
            usr/share/icons/hicolor/scalable/apps/vuly.svg usr/share/doc/vuly/README.md \
            usr/share/doc/vuly/LICENSE; do
  [ -f "$root/$file" ] && pass "/$file" || fail "/$file is not installed"
done
# The Debian package's form of the terms is the package's alone.
[ ! -e "$root/usr/share/doc/vuly/copyright" ] && pass "no Debian copyright file" ||
  fail "/usr/share/doc/vuly/copyright is installed beside LICENSE"
[ -x "$root/usr/bin/vuly" ] || fail "the installed vuly is not executable"
# Nothing may land outside the prefix.
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] && pass "everything is under the prefix" || fail "installed outside /usr: $outside"

version=$("$root/usr/bin/vuly" --version 2>&1)
[ "$version" = "vuly 4.0" ] && pass "--version: $version" || fail "--version: $version"

(cd "$work" && "$root/usr/bin/vuly" --headless --fast --source=tone:1000 --keys='@5 q' \
   --screenshot=shot.png > run.out 2> run.err)
rc=$?
[ $rc -eq 0 ] && pass "the installed binary runs headless" || fail "the installed binary ended with $rc: $(cat "$work/run.err")"
grep -qF "$banner" "$work/run.out" && pass "the banner" || fail "no banner"
signature=$(head -c 8 "$work/shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] && pass "the screenshot is a PNG" || fail "no PNG screenshot"

grep -qx 'Exec=vuly --data-dir' "$root/usr/share/applications/vuly.desktop" && pass "the desktop entry starts vuly" ||
  fail "the desktop entry does not start vuly"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$root/usr/share/applications/vuly.desktop" > "$work/desktop.log" 2>&1 &&
    pass "the desktop entry is valid" || fail "the desktop entry: $(cat "$work/desktop.log")"
fi
if command -v man > /dev/null; then
  MANWIDTH=80 man -l "$root/usr/share/man/man1/vuly.1.gz" 2> /dev/null | grep -q '^NAME' &&
    pass "the installed manual page renders" || fail "the installed manual page does not render"
fi

if [ "$failures" -ne 0 ]; then
  echo "install: $failures failed"
  exit 1
fi
echo "install: all passed"
