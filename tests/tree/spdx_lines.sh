#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the checkout carries the licence line at its head; the
# files without it are listed. scripts/add-spdx.sh knows which files are sources
# and puts the line where it is missing.
#
#   bash spdx_lines.sh CHECKOUT
set -uo pipefail

root=$(realpath "${1:?usage: spdx_lines.sh CHECKOUT}")
bash "$root/scripts/add-spdx.sh" --check "$root"
