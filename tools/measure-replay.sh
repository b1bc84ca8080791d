#!/usr/bin/env bash
# Whole-process headless replays side by side: each EXE:DEMO pair replays its demo with --at
# at the moments of tests/demos/whole_board.hashes, the pairs taking turns, ROUNDS times; the
# wall time of each process (start-up and all) is printed as min / median / max in ms. A pair
# EXE:- runs EXE --version instead (the process's start alone). Figures only; nothing is
# asserted.
# Usage: tools/measure-replay.sh ROUNDS EXE:DEMO [EXE:DEMO...]
#   e.g. tools/measure-replay.sh 40 /tmp/old/build/zephorandule:tests/demos/whole_board.demo \
#          build/bench/zephorandule:tests/demos/whole_board_v2.demo build/bench/zephorandule:-
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:?usage: $0 ROUNDS EXE:DEMO [EXE:DEMO...]}
shift
[ $# -gt 0 ] || { echo "usage: $0 ROUNDS EXE:DEMO [EXE:DEMO...]" >&2; exit 64; }
case $rounds in '' | *[!0-9]* | 0) echo "$0: ROUNDS must be a whole number above 0" >&2; exit 64 ;; esac
for pair in "$@"; do
  exe=${pair%%:*} demo=${pair#*:}
  [ -x "$exe" ] || { echo "$0: no executable $exe" >&2; exit 64; }
  [ "$demo" = - ] || [ -f "$demo" ] || { echo "$0: no demo $demo" >&2; exit 64; }
done
# The program's settings live in a folder of the measurement's own, never in the player's.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
python3 - "$rounds" "$root/tests/demos/whole_board.hashes" "$@" <<'PY'
import statistics, subprocess, sys, time
rounds, hashes, pairs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
moments = ",".join(l.split()[1] for l in open(hashes) if l.startswith("at "))
times = {pair: [] for pair in pairs}
for _ in range(rounds):
    for pair in pairs:
        exe, demo = pair.split(":", 1)
        args = [exe, "--version"] if demo == "-" else [exe, "--replay", demo, "--headless", "--at", moments]
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times[pair].append((time.perf_counter() - start) * 1e3)
for pair, ts in times.items():
    print(f"{min(ts):7.2f} / {statistics.median(ts):7.2f} / {max(ts):7.2f} ms  {pair}")
PY
