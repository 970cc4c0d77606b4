#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shortest blocks in real time, and what waiting for them costs: the
# recording fraction and the processor time (user + system over the wall time,
# in % of one core) of a generated tone, at 88200 Hz with N 8 on a quiet machine
# and beside 8 busy processes kept on other processors than the analyser's, and
# at the defaults (N 1024, 44100 Hz). Given two analysers, their runs alternate,
# so that both meet the same moments of a shared machine; the medians and the
# ranges follow for each.
#
#   scripts/bench-short.sh [-r RUNS] [-s SECONDS] [-v] /path/to/vuly [/path/to/other/vuly]
#
# -v prints each run as it ends, on standard error.
set -uo pipefail

runs=5
seconds=4
verbose=false
while getopts r:s:v option; do
  case $option in
    r) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    v) verbose=true ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: bench-short.sh [-r RUNS] [-s SECONDS] [-v] VULY [VULY]"; exit 2; }
for tool in taskset awk; do
  command -v "$tool" >/dev/null || { echo "bench-short: $tool is not installed"; exit 1; }
done

# The load on the first processors, the analyser on the others.
processors=$(nproc)
busy=8
if [ "$processors" -lt $((busy + 2)) ]; then busy=$((processors - 2)); fi
[ "$busy" -ge 1 ] || { echo "bench-short: needs at least 3 processors"; exit 1; }
analyser_cpus=$busy-$((processors - 1))

work=$(mktemp -d /tmp/vuly-bench-short-XXXXXX)
load_pids=()
stop_load() {
  [ ${#load_pids[@]} -gt 0 ] && kill "${load_pids[@]}" 2>/dev/null && wait "${load_pids[@]}" 2>/dev/null
  load_pids=()
}
trap 'stop_load; rm -rf "$work"' EXIT
start_load() {
  for ((cpu = 0; cpu < busy; ++cpu)); do
    taskset -c $cpu yes > /dev/null &
    load_pids+=($!)
  done
}

# One run: "FRACTION CPU%". The subshell's `times` gives the analyser's user and
# system time, to the millisecond.
one() {
  local vuly=$1; shift
  local out="$work/stats.txt"
  local begin end
  begin=$(date +%s.%N)
  local used
  used=$( (taskset -c "$analyser_cpus" "$vuly" --headless --source=tone:1000 --stats \
             --keys="wait:$((seconds * 1000))" "$@" > /dev/null 2> "$out"; times) | tail -n 1)
  end=$(date +%s.%N)
  local fraction
  fraction=$(sed -n 's/^recording fraction: //p' "$out")
  [ -n "$fraction" ] || { echo "bench-short: the analyser failed: $(tail -n 3 "$out")" >&2; exit 1; }
  # "0m1.234s 0m0.321s": the children's user and system time.
  awk -v f="$fraction" -v t="$used" -v b="$begin" -v e="$end" 'BEGIN {
    split(t, p, " "); cpu = 0
    for (i = 1; i <= 2; ++i) { split(p[i], ms, "m"); cpu += ms[1] * 60 + ms[2] }
    printf "%s %.1f\n", f, 100 * cpu / (e - b) }'
}

# Runs `runs` rounds of every analyser in turn, a line "LABEL FRACTION CPU" each.
rounds() {
  local label=$1; shift
  for ((r = 0; r < runs; ++r)); do
    local i=0
    for vuly in "${analysers[@]}"; do
      local line
      line="$label $i $(one "$vuly" "$@")"
      echo "$line"
      $verbose && echo "$line" >&2
      i=$((i + 1))
    done
  done
}

analysers=("$@")
{
  rounds "N8-quiet" -S88200 -F8
  start_load
  rounds "N8-loaded" -S88200 -F8
  stop_load
  rounds "defaults"
} > "$work/runs.txt"

model=$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)
family=$(sed -n 's/^cpu family\s*: //p' /proc/cpuinfo | head -n 1)
echo "processors: $processors ($model, family ${family:-?}); load on 0-$((busy - 1)), analyser on $analyser_cpus"
for ((i = 0; i < ${#analysers[@]}; ++i)); do echo "analyser $i: ${analysers[$i]}"; done
printf '%-10s %8s %24s %24s\n' case analyser "fraction median [range]" "cpu % median [range]"
for label in N8-quiet N8-loaded defaults; do
  for ((i = 0; i < ${#analysers[@]}; ++i)); do
    awk -v l="$label" -v a="$i" '$1 == l && $2 == a { f[++n] = $3; c[n] = $4 }
      function median(v, n,    i, j, t) {
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      END {
        fm = median(f, n); cm = median(c, n)
        printf "%-10s %8s %10.3f [%.3f..%.3f] %10.1f [%.1f..%.1f]\n", l, a, fm, f[1], f[n], cm, c[1], c[n]
      }' "$work/runs.txt"
  done
done
