#!/usr/bin/env bash
# The fuzz target's rate, builds side by side: each round runs every tree's zephorandule_fuzz in
# turn with the campaign's command (-seed=1 -runs=N -max_len=4096 -timeout=20) on a fresh copy of
# the same corpus, the seed corpus (written once, by the first tree's zephorandule_fuzz_seeds)
# and tests/fuzz/regressions, then prints for each tree libFuzzer's executions a second and the
# wall time, min/median/max over the rounds, and runs over the median wall time (libFuzzer's own
# figure counts whole seconds).
# Usage: tools/fuzz-rate.sh [--runs N] [--rounds R] CORPUS TREE...
#   CORPUS: a folder of inputs (such as a grown build/fuzz/corpus; never written to);
#   TREE: a fuzz build folder (build/fuzz, or another checkout's).
# A wrong command line is one line and status 64.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=3000
rounds=3
usage() {
  echo "usage: $0 [--runs N] [--rounds R] CORPUS TREE..." >&2
  exit 64
}
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:-}; shift 2 || usage ;;
    --rounds) rounds=${2:-}; shift 2 || usage ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]] || usage
[ $# -ge 2 ] || usage
corpus=$(cd "$1" 2>/dev/null && pwd) || usage
shift
trees=()
for t in "$@"; do
  [ -x "$t/zephorandule_fuzz" ] || { echo "$0: no zephorandule_fuzz in $t" >&2; exit 64; }
  trees+=("$(cd "$t" && pwd)")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zp_fuzz_rate.XXXXXX")
trap 'rm -rf "$work"' EXIT
"${trees[0]}/zephorandule_fuzz_seeds" "$work/seeds" >/dev/null

# Prints min/median/max of the numbers on stdin.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

for ((round = 1; round <= rounds; ++round)); do
  for i in "${!trees[@]}"; do
    rm -rf "$work/corpus" && cp -r "$corpus" "$work/corpus"
    start=$(date +%s.%N)
    "${trees[$i]}/zephorandule_fuzz" -seed=1 -runs="$runs" -max_len=4096 -timeout=20 \
      -print_final_stats=1 "$work/corpus" "$work/seeds" "$ROOT/tests/fuzz/regressions" \
      >"$work/log" 2>&1 || { tail -n 20 "$work/log" >&2; echo "$0: ${trees[$i]} failed" >&2; exit 1; }
    end=$(date +%s.%N)
    sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" >>"$work/rate-$i"
    echo "$end - $start" | bc >>"$work/wall-$i"
  done
done
for i in "${!trees[@]}"; do
  wall=$(spread <"$work/wall-$i")
  median=$(echo "$wall" | cut -d/ -f2)
  echo "${trees[$i]}: $(spread <"$work/rate-$i") executions a second (libFuzzer), wall $wall s," \
    "$(echo "$runs / $median" | bc) runs a second of wall time"
done
