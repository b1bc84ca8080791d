#!/usr/bin/env bash
# The fuzzing campaign: builds the libFuzzer target with clang in build/fuzz (ASan, UBSan,
# libFuzzer; no SDL) and runs it on the seed corpus of scripted games, the corpus it grew in
# earlier runs (build/fuzz/corpus) and the kept regressions (tests/fuzz/regressions).
# Usage: tools/fuzz.sh [--time SECONDS | --runs N] [--jobs N]    (default: --time 600)
# Inputs that break an invariant or trip a sanitizer are saved in build/fuzz/findings/; copy
# one into tests/fuzz/regressions/ once fixed, so that every test run replays it. Prints
# libFuzzer's final figures (executions, executions per second, coverage).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"

limit=(-max_total_time=600)
jobs=1
while [ $# -gt 0 ]; do
  case $1 in
    --time) limit=(-max_total_time="${2:?--time needs seconds}"); shift 2 ;;
    --runs) limit=(-runs="${2:?--runs needs a count}"); shift 2 ;;
    --jobs) jobs=${2:?--jobs needs a count}; shift 2 ;;
    *) echo "usage: $0 [--time SECONDS | --runs N] [--jobs N]" >&2; exit 64 ;;
  esac
done

"$ROOT/scripts/install-packages.sh" build fuzz
TREE="$ROOT/build/fuzz"
log="$TREE/build.log"
mkdir -p "$TREE"
if ! { cmake -S "$ROOT" -B "$TREE" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DZEPHORANDULE_FUZZ=ON &&
       cmake --build "$TREE" -j"$(jobs_count)" --target zephorandule_fuzz zephorandule_fuzz_seeds; } \
     >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "Building the fuzz target failed; the whole log is in $log" >&2
  exit 1
fi
mkdir -p "$TREE/corpus" "$TREE/findings"
"$TREE/zephorandule_fuzz_seeds" "$TREE/seeds" >/dev/null
cd "$TREE"
# With --jobs N, N processes share the corpus, each logging to fuzz-K.log in its temporary
# folder. -seed fixes libFuzzer's own choices, so a --runs slice is the same each time on the same
# corpus; inputs are kept at 4 KiB (the flood seed is read whole all the same).
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
"$TREE/zephorandule_fuzz" -seed=1 "${limit[@]}" "${parallel[@]}" -max_len=4096 -timeout=20 \
  -artifact_prefix="$TREE/findings/" -print_final_stats=1 \
  "$TREE/corpus" "$TREE/seeds" "$ROOT/tests/fuzz/regressions" 2>"$TREE/fuzz.log" || {
  status=$?
  tail -n 40 "$TREE/fuzz.log" >&2
  echo "The fuzzer found something (status $status); inputs in $TREE/findings/, log in $TREE/fuzz.log" >&2
  exit 1
}
grep -E '^(stat::|Done|#[0-9]+.*DONE)' "$TREE/fuzz.log" || tail -n 5 "$TREE/fuzz.log"
