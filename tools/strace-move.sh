#!/usr/bin/env bash
# The game's system calls while its pointer circles the board, call by call (strace -f -tt):
# a private Xvfb, the game with a settings folder of its own, the pointer moved onto the board,
# then MOVES moves 10 ms apart (xdotool) traced; prints the calls a move and the count of each.
#
# Usage: tools/strace-move.sh GAME [TRACE_FILE] [MOVES]
#   GAME        the game executable (e.g. build/perf/zephorandule)
#   TRACE_FILE  where strace's lines go (default: a temporary file, removed)
#   MOVES       pointer moves traced (default 300)
# Environment: MEASURE_ENV (NAME=VALUE words put in the game's environment).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 GAME [TRACE_FILE] [MOVES]" >&2
  exit 64
fi
game=$1
moves=${3:-300}
if ! [[ $moves =~ ^[0-9]+$ ]] || [ "$moves" -lt 1 ]; then
  echo "$0: MOVES must be a positive number" >&2
  exit 64
fi
[ -x "$game" ] || { echo "$0: $game is not an executable" >&2; exit 66; }
game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")  # it runs in a folder of its own
for tool in Xvfb xdotool strace; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: needs $tool" >&2; exit 69; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_strace.XXXXXX") || exit 1
out=${2:-$work/trace}
game_pid="" xvfb_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../tests/xvfb/display.bash
. "$root/tests/xvfb/display.bash"
start_private_xvfb "$work" || { echo "$0: no Xvfb display could be started" >&2; exit 1; }
mkdir -p "$work/run"
read -r -a extra_env <<<"${MEASURE_ENV:-}"
(cd "$work/run" && exec env SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" "${extra_env[@]}" \
   "$game" >/dev/null 2>"$work/game.err") &
game_pid=$!
wid=$(timeout 10 xdotool search --sync --name '^ZEPHORANDULE$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || { echo "$0: no window: $(head -c 300 "$work/game.err")" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
sleep 1.5  # the title's pause
for i in 1 2 3 4 5; do
  xdotool mousemove $((X + 300 + i * 9)) $((Y + 230))
  sleep 0.3
done
sleep 0.5
strace -f -tt -e trace=all -p "$game_pid" -o "$out" 2>/dev/null &
tracer=$!
sleep 0.5  # attached
mapfile -t cmd < <(awk -v n="$moves" -v cx=$((X + 320)) -v cy=$((Y + 330)) 'BEGIN {
  for (i = 1; i <= n; i++) {
    a = 6.283185307 * i / 200
    printf "mousemove\n%d\n%d\nsleep\n0.01\n", cx + 100 * cos(a) + 0.5, cy + 100 * sin(a) + 0.5
  }
}')
xdotool "${cmd[@]}"
sleep 0.2
kill -INT "$tracer" 2>/dev/null
wait "$tracer" 2>/dev/null
calls=$(grep -cv -e '^[0-9]* *[0-9:.]* *+++' -e '--- SIG' -e 'resumed>' "$out")
awk -v c="$calls" -v n="$moves" 'BEGIN { printf "%d system calls over %d moves: %.1f a move\n", c, n, c / n }'
awk '{ split($3, a, "("); if (a[1] !~ /^(\+\+\+|---|<\.\.\.)/) print a[1] }' "$out" | sort | uniq -c | sort -rn
