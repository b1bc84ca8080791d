#!/usr/bin/env bash
# Every move of the real pointer shows in the game's window under Xvfb, one at a time and in
# bursts that come while the game is showing the move before: a game that sleeps with input it
# has not read (left in the window library's queue or the display library's) misses moves here.
# The end-to-end meter (tools/pointer_latency.cpp) moves the pointer and waits up to 100 ms for
# the window's damage where it went; its times are printed, never judged.
# Usage: pointer_shown.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
meter="$build/tools/pointer_latency"
deadline=90
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo import timeout
if [ ! -x "$meter" ]; then
  echo "SKIP: $meter is not built (needs libX11's and libXdamage's headers: libx11-dev libxdamage-dev)"
  exit 77
fi
need_built "$exe" "$reader"
make_work pointer_shown
start_game_window 90

wake_board || die "no board after pointer moves"
# Moves of one warp, then bursts of 2, 3 and 8 warps 200 us apart (their last one timed).
for burst in 1 2 3 8; do
  if ! line=$("$meter" --burst "$burst" "$wid" "$X" "$Y" 150 2>"$work/meter.err"); then
    die "the meter failed with bursts of $burst: $(head -c 300 "$work/meter.err")"
  fi
  echo "bursts of $burst: $line"
  read -r moves shown missed <<<"$(awk '{ for (i = 1; i < NF; i++) {
    if ($i == "moves") m = $(i + 1); if ($i == "shown") s = $(i + 1); if ($i == "missed") x = $(i + 1) }
    print m, s, x }' <<<"$line")"
  if [ "$moves" = 150 ] && [ "$shown" = 150 ] && [ "$missed" = 0 ]; then
    echo "ok: every move shown, in bursts of $burst"
  else
    fail "in bursts of $burst, $missed of $moves moves were not shown within 100 ms ($shown were)"
  fi
done
finish
