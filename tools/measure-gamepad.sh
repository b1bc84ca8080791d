#!/usr/bin/env bash
# Measures the window with a gamepad, on a private Xvfb with SDL's virtual game controller
# (ZEPHORANDULE_TEST_PAD): the CPU and the wake-ups (context switches of all the game's threads)
# at the board with the pad connected and at rest, and the pointer's speed at full deflection
# (the real pointer read once the stick is let go), hence the time to cross the board.
# Usage: tools/measure-gamepad.sh [build/dev/zephorandule] [seconds]
set -eu
exe=${1:-build/dev/zephorandule}
seconds=${2:-20}
for tool in Xvfb xdotool mkfifo; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$exe" ] || { echo "no game at $exe" >&2; exit 1; }
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
# shellcheck source=measure-window.bash
. "$(dirname "$0")/measure-window.bash"
measure_window_display
mkfifo "$work/pad"
exec 7<>"$work/pad"
measure_window_game "$exe" ZEPHORANDULE_TEST_PAD="$work/pad"
eval "$(xdotool search --name '^ZEPHORANDULE$' getwindowgeometry --shell)"
pad() { echo "$*" >&7; sleep 0.05; }
pad attach
sleep 1.5
pad "axis 20000 0"; sleep 0.2; pad "axis 0 0"  # the stick starts the game
sleep 1.5
switches() { cat /proc/"$game"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
a=$(ticks) s=$(switches)
sleep "$seconds"
b=$(ticks) t=$(switches)
awk -v t=$((b - a)) -v w=$((t - s)) -v s="$seconds" -v hz="$hz" 'BEGIN {
  printf "board, pad at rest: %d ticks in %d s = %.2f%% of one core, %d wake-ups (%.2f a second)\n",
    t, s, 100 * t / hz / s, w, w / s }'
# Full deflection to the right for a time, from the left edge; the real pointer, which the game
# moves over its own once the stick rests, is read after.
pointer_x() {
  sleep 0.3
  xdotool getmouselocation --shell | awk -F= -v left="$X" '$1 == "X" { print $2 - left }'
}
for hold in 0.2 0.4 0.6; do
  pad "axis -32768 0"; sleep 1; pad "axis 0 0"
  from=$(pointer_x)
  start=$(date +%s%N)
  echo "axis 32767 0" >&7
  sleep "$hold"
  echo "axis 0 0" >&7
  end=$(date +%s%N)
  to=$(pointer_x)
  awk -v a="$from" -v b="$to" -v ns=$((end - start)) 'BEGIN { v = (b - a) / (ns / 1e9)
    printf "full deflection for %.3f s: x %d to %d, %.0f pixels a second; 640 pixels in %.2f s\n",
      ns / 1e9, a, b, v, 640 / v }'
done
