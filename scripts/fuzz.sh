#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz with clang and runs each for a while.
#
#   scripts/fuzz.sh [TARGET...]      targets: the names of fuzz/NAME_fuzz.cpp; default all
#   FUZZ_SECONDS=600 scripts/fuzz.sh command_line
#
# The corpus grows in fuzz-corpus/NAME (seeded from fuzz/seeds/NAME, or from the
# files that build-fuzz/fuzz_NAME_seeds writes for a target that has it); an input
# that crashes a target is written to fuzz-corpus/crashes/ and the script ends
# with code 1 after all targets have run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"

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
cmake --build "$build" --target "${builds[@]}"

crashes="$root/fuzz-corpus/crashes"
mkdir -p "$crashes"
failed=()
for name in "${targets[@]}"; do
  corpus="$root/fuzz-corpus/$name"
  mkdir -p "$corpus"
  flags=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/$name-")
  [ -f "$root/fuzz/$name.dict" ] && flags+=(-dict="$root/fuzz/$name.dict")
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  if [ -x "$build/fuzz_${name}_seeds" ]; then
    mkdir -p "$build/seeds/$name"
    "$build/fuzz_${name}_seeds" "$build/seeds/$name"
    seeds+=("$build/seeds/$name")
  fi
  echo "== fuzz_$name for ${seconds}s"
  # Key waits read standard input: at the end of /dev/null they return at once.
  if ! "$build/fuzz_$name" "${flags[@]}" "$corpus" "${seeds[@]}" </dev/null; then
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Crashes in: ${failed[*]} (inputs in $crashes)" >&2
  exit 1
fi
echo "No crashes in: ${targets[*]}"
