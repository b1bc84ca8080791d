# The start the window meters share, sourced: a temporary folder, a private Xvfb, the game on it
# with its own settings folder, and the cleanup of all three at exit.
# shellcheck shell=bash
work=""
xvfb_pid=""
game=""
# Clock ticks a second, for the figures made of ticks() (read by the scripts that source this).
# shellcheck disable=SC2034
hz=$(getconf CLK_TCK)
measure_window_cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
}
# Makes $work and starts a private Xvfb ($DISPLAY); exits 1 with one line when none starts.
measure_window_display() {
  work=$(mktemp -d)
  trap measure_window_cleanup EXIT
  # shellcheck source=../tests/xvfb/display.bash
  . "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb/display.bash"
  start_private_xvfb "$work" || { echo "no Xvfb display could be started" >&2; exit 1; }
}
# measure_window_game EXE [VAR=VALUE...]: starts EXE (an absolute path) in $work with those
# variables and settings of its own ($work/config), sets $game and waits up to 10 s for the
# window; exits 1 with one line when none shows.
measure_window_game() {
  local exe=$1
  shift
  (cd "$work" && exec env SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" "$@" "$exe" \
    >/dev/null 2>&1) &
  game=$!
  timeout 10 xdotool search --sync --name '^ZEPHORANDULE$' >/dev/null ||
    { echo "no ZEPHORANDULE window within 10 s" >&2; exit 1; }
}
# The game's CPU ticks so far (user + system).
ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
