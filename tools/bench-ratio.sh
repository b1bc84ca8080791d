#!/usr/bin/env bash
# Two builds of the benchmarks side by side in one run: each benchmark that both have and the
# filter selects runs ROUNDS times in each, the two builds taking turns, and the median CPU time
# per iteration of each is printed with their ratio (before / after: 5.0 means five times faster).
# Figures only; nothing is asserted. The benchmark of the older build may come from a tree of its
# own (a copy of an older commit with the newer bench/ files).
# Usage: tools/bench-ratio.sh BEFORE_BENCH AFTER_BENCH [FILTER_REGEX] [ROUNDS]
#   e.g. tools/bench-ratio.sh /tmp/old/build/bench/zephorandule_bench \
#          build/dev/bench/zephorandule_bench 'Replay|PointerMove' 5
set -euo pipefail
before=${1:?usage: $0 BEFORE_BENCH AFTER_BENCH [FILTER_REGEX] [ROUNDS]}
after=${2:?usage: $0 BEFORE_BENCH AFTER_BENCH [FILTER_REGEX] [ROUNDS]}
filter=${3:-.}
rounds=${4:-5}
for exe in "$before" "$after"; do
  [ -x "$exe" ] || { echo "$0: no benchmark executable $exe" >&2; exit 64; }
done
case $rounds in '' | *[!0-9]* | 0) echo "$0: ROUNDS must be a whole number above 0" >&2; exit 64 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  for side in before after; do
    exe=$before
    [ "$side" = after ] && exe=$after
    "$exe" --benchmark_filter="$filter" --benchmark_format=json >"$work/$side-$r.json" 2>/dev/null
  done
done
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = {"before": {}, "after": {}}
for side in times:
    for r in range(1, rounds + 1):
        with open(f"{work}/{side}-{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("error_occurred"):
                    sys.exit(f"{side}: {b['name']}: {b.get('error_message', 'failed')}")
                scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
                times[side].setdefault(b["name"], []).append(b["cpu_time"] * scale)
names = [n for n in times["after"] if n in times["before"]]
if not names:
    sys.exit("no benchmark in both builds matches the filter")
print(f"{'benchmark':44} {'before us':>12} {'after us':>12} {'ratio':>8}   (median of {rounds}, CPU)")
for n in names:
    b, a = statistics.median(times["before"][n]), statistics.median(times["after"][n])
    print(f"{n:44} {b:12.2f} {a:12.2f} {b / a:8.2f}")
PY
