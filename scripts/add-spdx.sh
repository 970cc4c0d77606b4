#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the licence line at the head of every source file that lacks it, and
# leaves alone a file that has it. With --check, changes nothing: lists the files
# without the line and fails when there is one.
#
#   scripts/add-spdx.sh [--check] [CHECKOUT]      CHECKOUT: default this script's
#
# The line is the first of the file, or the second after a "#!" line (and after
# a man page's preprocessor line "'\" ..."), in the comment of the file's kind:
#   // ...   C++: src/ tests/ bench/ fuzz/ tools/, cmake/*.cpp*
#   # ...    shell scripts, CMake files, the Makefile, Python, desktop entries
#   .\" ...  manual pages (docs/*.[1-8])
# A file whose head names another licence is left as it is, and --check lists it.
set -euo pipefail

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
root=${1:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"}
cd "$root"

identifier='SPDX-License-Identifier: MIT'

# Every file that carries the line, with its comment leader, one "LEADER<TAB>PATH"
# a line. Build folders (build*/ at the top) lie outside the folders searched.
sources() {
  local folder
  for folder in src tests bench fuzz tools; do
    [ -d "$folder" ] && find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -printf '//\t%p\n'
  done
  [ -d cmake ] && find cmake -maxdepth 1 -type f -name '*.cpp*' -printf '//\t%p\n'
  for folder in src tests bench fuzz tools cmake scripts .ci data docs; do
    [ -d "$folder" ] && find "$folder" -type f \( -name '*.sh' -o -name '*.py' -o -name '*.cmake' \
      -o -name 'CMakeLists.txt' -o -name '*.desktop' \) -printf '#\t%p\n'
  done
  [ -d .ci ] && find .ci -type f ! -name '*.*' -printf '#\t%p\n'
  local file
  for file in CMakeLists.txt Makefile; do
    [ -f "$file" ] && printf '#\t%s\n' "$file"
  done
  [ -d docs ] && find docs -type f -name '*.[1-8]' -printf '.\\"\t%p\n'
  return 0
}

# The line number the licence line belongs on: after a "#!" line, and after a
# man page's preprocessor line, which must stay first for man to see it.
position() {
  local first
  IFS= read -r first < "$1" || true
  case $first in
    '#!'* | "'\\\""*) echo 2 ;;
    *) echo 1 ;;
  esac
}

missing=0
added=0
total=0
while IFS=$'\t' read -r leader file; do
  total=$((total + 1))
  line="$leader $identifier"
  at=$(position "$file")
  [ "$(sed -n "${at}p" "$file")" = "$line" ] && continue
  if [ $check -eq 1 ]; then
    echo "no licence line: $file"
    missing=$((missing + 1))
    continue
  fi
  # A head that names a licence already is not written over or doubled.
  if head -n 3 "$file" | grep -q 'SPDX-License-Identifier:'; then
    echo "left as it is (another licence line at its head): $file"
    continue
  fi
  # Written back into the same file, so that its mode stays.
  scratch=$(mktemp)
  { head -n $((at - 1)) "$file"; printf '%s\n' "$line"; tail -n +"$at" "$file"; } > "$scratch"
  cat "$scratch" > "$file"
  rm -f "$scratch"
  added=$((added + 1))
done < <(sources | sort -t $'\t' -k2 -u)

if [ $check -eq 1 ]; then
  if [ $missing -ne 0 ]; then
    echo "$missing of $total source files have no line '$identifier' at their head"
    echo "(scripts/add-spdx.sh puts it where a file names no licence)"
    exit 1
  fi
  echo "all $total source files carry the line '$identifier'"
else
  echo "the line put in $added of $total source files"
fi
