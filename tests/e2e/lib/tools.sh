# SPDX-License-Identifier: MIT
# Shared by the tests that need tools the machine may lack: skip_without NAME WHY
# TOOL... ends the test as skipped (exit 77) at the first TOOL that is not
# installed, with one line naming the test, the tool and, when given, WHY.

skip_without() {
  local name=$1 why=$2 tool
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    echo "$name: SKIPPED: $tool is not installed${why:+: $why}"
    exit 77
  done
}
