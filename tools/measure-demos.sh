#!/usr/bin/env bash
# Measures demos: file size per minute of play, and how fast they replay headless.
# Usage: tools/measure-demos.sh [build/zephorandule] [REPEATS] [DEMO...]
#   (default: 20 replays of each demo in tests/demos/)
# For each demo: its bytes, its play time (the time of its last wait), bytes per minute of
# play; then REPEATS headless replays: games per second counting the whole process (start-up
# and all), and counting the replay alone (the "in N s" of the replay's own summary line).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-build/zephorandule}
repeats=${2:-20}
shift $(($# < 2 ? $# : 2))
demos=("$@")
[ ${#demos[@]} -gt 0 ] || demos=("$root"/tests/demos/*.demo)
[ -x "$exe" ] || { echo "no game at $exe (run ./play.sh --version first)" >&2; exit 1; }
[[ $repeats =~ ^[1-9][0-9]*$ ]] || { echo "REPEATS must be a whole number above 0" >&2; exit 64; }

printf '%-22s %8s %9s %12s %12s %12s\n' demo bytes "play s" "bytes/min" "games/s" "games/s(in)"
total_bytes=0 total_play=0
for demo in "${demos[@]}"; do
  bytes=$(wc -c <"$demo")
  play=$(sed -n 's/^wait \([0-9.]*\) .*/\1/p' "$demo" | tail -n 1)
  inside=0
  start=$(date +%s.%N)
  for _ in $(seq "$repeats"); do
    line=$("$exe" --replay "$demo" --headless 2>&1 >/dev/null | tail -n 1)
    took=$(sed -n 's/.* in \([0-9.]*\) s;.*/\1/p' <<<"$line")
    [ -n "$took" ] || { echo "$demo: the replay failed: $line" >&2; exit 1; }
    inside=$(awk -v a="$inside" -v b="$took" 'BEGIN { print a + b }')
  done
  end=$(date +%s.%N)
  awk -v d="$(basename "$demo" .demo)" -v b="$bytes" -v p="${play:-0}" -v n="$repeats" \
      -v wall="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" -v in_="$inside" \
      'BEGIN { printf "%-22s %8d %9.1f %12.0f %12.1f %12.1f\n", d, b, p, (p > 0 ? b * 60 / p : 0), n / wall, (in_ > 0 ? n / in_ : 0) }'
  total_bytes=$((total_bytes + bytes))
  total_play=$(awk -v a="$total_play" -v b="${play:-0}" 'BEGIN { print a + b }')
done
awk -v b="$total_bytes" -v p="$total_play" \
  'BEGIN { if (p > 0) printf "all: %d bytes for %.1f s of play: %.0f bytes a minute\n", b, p, b * 60 / p }'
