#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page in a real Chromium (browser_test.js), skipped where Chromium, the
# page (make web, with emscripten) or puppeteer-core (make test installs it) is
# missing.
#
#   bash browser.sh BUILD/vuly SITE NODE_MODULES
set -euo pipefail

vuly=$(realpath "${1:?usage: browser.sh VULY SITE NODE_MODULES}")
site=$(realpath -m "${2:?}")
modules=$(realpath -m "${3:?}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
chromium=${VULY_CHROMIUM:-/usr/bin/chromium}

skip() {
  echo "skipped: $*"
  exit 77
}
[ -x "$chromium" ] || skip "no Chromium at $chromium"
[ -f "$site/vuly.js" ] || skip "no page in $site (make web builds it where emscripten is installed)"
[ -d "$modules/puppeteer-core" ] || skip "puppeteer-core is not installed in $modules (make test installs it)"
command -v node >/dev/null || skip "no node"
command -v flac >/dev/null || skip "no flac to encode the dropped file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
NODE_PATH=$modules node "$here/browser_test.js" --vuly "$vuly" --site "$site" --work "$work" \
  --serve "$here/../../scripts/serve-web.py" --chromium "$chromium"
