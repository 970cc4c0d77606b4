#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets in build-fuzz with clang and runs each for a while.
#
#   scripts/fuzz.sh [TARGET...]          targets: the names of fuzz/NAME_fuzz.cpp; default all
#   FUZZ_SECONDS=600 scripts/fuzz.sh command_line
#   scripts/fuzz.sh --smoke [TARGET...]  a few seconds each on the seeds alone, quietly
#                                        (make test runs this)
#
# The corpus grows in fuzz-corpus/NAME (seeded from fuzz/seeds/NAME, or from the
# files that build-fuzz/fuzz_NAME_seeds writes for a target that has it); a smoke
# run leaves it alone and grows a corpus of its own in build-fuzz/smoke/NAME,
# emptied each time. An input that crashes a target, or that it takes longer than
# FUZZ_TIMEOUT seconds (default 5) over, is written to fuzz-corpus/crashes/ and the
# script ends with code 1 after all targets have run. FUZZ_JOBS limits the build's
# parallel jobs (default: one per processor).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
smoke=false
if [ "${1:-}" = "--smoke" ]; then
  smoke=true
  shift
fi
if $smoke; then seconds="${FUZZ_SECONDS:-3}"; else seconds="${FUZZ_SECONDS:-60}"; fi
timeout="${FUZZ_TIMEOUT:-5}"
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"

cmake -S "$root" -B "$build" -G Ninja -DVULY_FUZZ=ON -DBUILD_TESTING=OFF -DVULY_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

# A target NAME whose seeds a program writes has it as fuzz_NAME_seeds.
made_seeds=(audio_file)
builds=("${targets[@]/#/fuzz_}")
for name in "${targets[@]}"; do
  [[ " ${made_seeds[*]} " == *" $name "* ]] && builds+=("fuzz_${name}_seeds")
done
if $smoke; then
  # Ninja's own lines only when something fails to build.
  if ! cmake --build "$build" -j "$jobs" --target "${builds[@]}" >"$build/smoke-build.log" 2>&1; then
    cat "$build/smoke-build.log" >&2
    echo "The fuzz targets do not build (clang, in $build)" >&2
    exit 1
  fi
else
  cmake --build "$build" -j "$jobs" --target "${builds[@]}"
fi

crashes="$root/fuzz-corpus/crashes"
mkdir -p "$crashes"
failed=()
for name in "${targets[@]}"; do
  if $smoke; then
    corpus="$build/smoke/$name"
    rm -rf "$corpus"
  else
    corpus="$root/fuzz-corpus/$name"
  fi
  mkdir -p "$corpus"
  # A hang is reported as one, with its input, after `timeout` seconds: libFuzzer's
  # own limit is twenty minutes an input.
  flags=(-max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1
         -artifact_prefix="$crashes/$name-")
  [ -f "$root/fuzz/$name.dict" ] && flags+=(-dict="$root/fuzz/$name.dict")
  # The same mutations every time: a smoke run that goes red does so for the change.
  $smoke && flags+=(-seed=1)
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  if [ -x "$build/fuzz_${name}_seeds" ]; then
    rm -rf "$build/seeds/$name"
    mkdir -p "$build/seeds/$name"
    "$build/fuzz_${name}_seeds" "$build/seeds/$name"
    seeds+=("$build/seeds/$name")
  fi
  # Key waits read standard input: at the end of /dev/null they return at once.
  if $smoke; then
    log="$build/smoke/$name.log"
    if "$build/fuzz_$name" "${flags[@]}" "$corpus" "${seeds[@]}" </dev/null >"$log" 2>&1; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
      echo "fuzz_$name: ${runs:-?} runs in ${seconds}s"
    else
      tail -n 40 "$log" >&2
      failed+=("$name")
    fi
  else
    echo "== fuzz_$name for ${seconds}s"
    if ! "$build/fuzz_$name" "${flags[@]}" "$corpus" "${seeds[@]}" </dev/null; then
      failed+=("$name")
    fi
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Crashes or hangs in: ${failed[*]} (inputs in $crashes)" >&2
  exit 1
fi
echo "No crashes or hangs in: ${targets[*]}"
