#!/usr/bin/env bash
# The fuzzing campaign: builds the libFuzzer targets with clang in build/fuzz (ASan, UBSan,
# libFuzzer; no SDL) and runs them. The game's target (`game`) runs on the seed corpus of
# scripted games, the corpus it grew in earlier runs (build/fuzz/corpus) and the kept
# regressions (tests/fuzz/regressions). The parsers of files from strangers, `demo` (ParseDemo)
# and `settings` (ParseSettings), run on their committed seeds (tests/fuzz/parser-seeds/NAME),
# their grown corpus (build/fuzz/corpus-NAME) and their regressions
# (tests/fuzz/parser-regressions/NAME), with memory bounded (-rss_limit_mb, -malloc_limit_mb).
# Usage: tools/fuzz.sh [--time SECONDS | --runs N] [--jobs N] [--target game|demo|settings,...]
# (default: --time 600 --target game; with several targets, each gets the time or the runs).
# Inputs that break an invariant or trip a sanitizer are saved in build/fuzz/findings/ (the
# parsers' with their name first); copy one into the target's regressions once fixed, so that
# every test run replays it. Prints libFuzzer's final figures (executions, executions per
# second, coverage) for each target.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"

limit=(-max_total_time=600)
jobs=1
targets=game
usage() {
  echo "usage: $0 [--time SECONDS | --runs N] [--jobs N] [--target game|demo|settings,...]" >&2
  exit 64
}
while [ $# -gt 0 ]; do
  case $1 in
    --time) limit=(-max_total_time="${2:?--time needs seconds}"); shift 2 ;;
    --runs) limit=(-runs="${2:?--runs needs a count}"); shift 2 ;;
    --jobs) jobs=${2:?--jobs needs a count}; shift 2 ;;
    --target) targets=${2:?--target needs a name}; shift 2 ;;
    *) usage ;;
  esac
done
IFS=, read -r -a target_list <<<"$targets"
for t in "${target_list[@]}"; do
  case $t in game | demo | settings) ;; *) usage ;; esac
done

"$ROOT/scripts/install-packages.sh" build fuzz
TREE="$ROOT/build/fuzz"
log="$TREE/build.log"
mkdir -p "$TREE"
if ! { cmake -S "$ROOT" -B "$TREE" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DZEPHORANDULE_FUZZ=ON &&
       cmake --build "$TREE" -j"$(jobs_count)" --target zephorandule_fuzz zephorandule_fuzz_seeds \
         zephorandule_fuzz_demo zephorandule_fuzz_settings; } \
     >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "Building the fuzz target failed; the whole log is in $log" >&2
  exit 1
fi
mkdir -p "$TREE/findings"
cd "$TREE"
# With --jobs N, N processes share the corpus, each logging to fuzz-K.log in its temporary
# folder. -seed fixes libFuzzer's own choices, so a --runs slice is the same each time on the same
# corpus.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
# Runs libFuzzer's executable $1, logging to $2, with the options and corpus folders that follow;
# prints its figures, or the log's end and the findings' place (and returns 1).
run_fuzzer() {
  local exe=$1 log=$2 status=0
  shift 2
  "$exe" -seed=1 "${limit[@]}" "${parallel[@]}" -print_final_stats=1 "$@" 2>"$log" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "The fuzzer found something (status $status); inputs in $TREE/findings/, log in $log" >&2
    return 1
  fi
  grep -E '^(stat::|Done|#[0-9]+.*DONE)' "$log" || tail -n 5 "$log"
}
found=0
for t in "${target_list[@]}"; do
  echo "== $t"
  if [ "$t" = game ]; then
    mkdir -p "$TREE/corpus"
    "$TREE/zephorandule_fuzz_seeds" "$TREE/seeds" >/dev/null
    # Inputs are kept at 4 KiB (the flood seed is read whole all the same).
    run_fuzzer "$TREE/zephorandule_fuzz" "$TREE/fuzz.log" -max_len=4096 -timeout=20 \
      -artifact_prefix="$TREE/findings/" \
      "$TREE/corpus" "$TREE/seeds" "$ROOT/tests/fuzz/regressions" || found=1
  else
    # A parser reads a file at once: inputs up to 16 KiB (some eighty lines of a demo), at
    # most 256 MB a single allocation may ask and 1 GB resident (the sanitizers' own included).
    mkdir -p "$TREE/corpus-$t"
    folders=("$TREE/corpus-$t" "$ROOT/tests/fuzz/parser-seeds/$t")
    [ -d "$ROOT/tests/fuzz/parser-regressions/$t" ] && folders+=("$ROOT/tests/fuzz/parser-regressions/$t")
    run_fuzzer "$TREE/zephorandule_fuzz_$t" "$TREE/fuzz-$t.log" -max_len=16384 -timeout=10 \
      -rss_limit_mb=1024 -malloc_limit_mb=256 -dict="$ROOT/tests/fuzz/parser-seeds/$t.dict" \
      -artifact_prefix="$TREE/findings/$t-" "${folders[@]}" || found=1
  fi
done
exit "$found"
