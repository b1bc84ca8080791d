#!/usr/bin/env bash
# Measures the CPU the game spends while it waits: at the title and on the board, in a real
# window on a private Xvfb. Usage: tools/measure-idle-cpu.sh [build/zephorandule] [seconds]
# Prints each figure as a share of one core, from utime+stime of /proc/PID/stat.
set -eu
exe=${1:-build/zephorandule}
seconds=${2:-20}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)" >&2; exit 1; }
done
[ -x "$exe" ] || { echo "no game at $exe (run ./play.sh --version first)" >&2; exit 1; }
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
# shellcheck source=measure-window.bash
. "$(dirname "$0")/measure-window.bash"
measure_window_display
measure_window_game "$exe"
measure() {
  sleep 1
  local a b
  a=$(ticks)
  sleep "$seconds"
  b=$(ticks)
  awk -v t=$((b - a)) -v s="$seconds" -v hz="$hz" -v what="$1" \
    'BEGIN { printf "%-6s %3d ticks in %d s = %.2f%% of one core\n", what, t, s, 100 * t / hz / s }'
}
measure title
eval "$(xdotool search --name '^ZEPHORANDULE$' getwindowgeometry --shell)"
xdotool mousemove $((X + 320)) $((Y + 300))
sleep 0.3
xdotool mousemove $((X + 330)) $((Y + 310))
measure board
