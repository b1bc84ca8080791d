#!/usr/bin/env bash
# A board with the keys alone in a real window under Xvfb, with --keyboard-pointer: an arrow key
# starts the game from the title, held arrows and single steps carry the six pieces home, Space
# picks up and drops, a held arrow goes into the face; then, with no "menu" beside the game,
# Esc leads to "Hit any key to return to system", which an arrow key still answers (status 1).
# Usage: keyboard_pointer.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
deadline=150
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"
# shellcheck source=play.bash
. "$(dirname "$0")/play.bash"
# shellcheck source=steer.bash
. "$(dirname "$0")/steer.bash"

need_tools Xvfb xdotool xwininfo import timeout awk
need_built "$exe" "$reader"
make_work keyboard_pointer

steered_by="keyboard"
key_of() { case $1 in left) echo Left ;; right) echo Right ;; up) echo Up ;; down) echo Down ;; esac; }
# Holds the arrow towards the target on each axis for about two thirds of its steps (a held key
# steps at once, again after 0.4 s, then faster and faster).
hold_for_steps() {
  awk -v m="$1" 'BEGIN { t = 0.4; i = 0.1; for (k = 1; k < m; k++) { t += i; i = i * 4 / 5;
    if (i < 0.025) i = 0.025 } printf "%.3f\n", t - 0.05 }'
}
coarse() {
  local dx=$(($1 - px)) dy=$(($2 - py)) n key
  for axis in x y; do
    if [ "$axis" = x ]; then
      n=$(((dx < 0 ? -dx : dx) * 2 / 3 / 8)) key=$([ "$dx" -gt 0 ] && echo Right || echo Left)
    else
      n=$(((dy < 0 ? -dy : dy) * 2 / 3 / 8)) key=$([ "$dy" -gt 0 ] && echo Down || echo Up)
    fi
    [ "$n" -ge 3 ] || continue
    xdotool keydown "$key"
    sleep "$(hold_for_steps "$n")"
    xdotool keyup "$key"
  done
}
step() {
  xdotool key "$(key_of "$1")"
  sleep 0.03
}
click() {
  xdotool key space
  sleep 0.03
}

start_xvfb
start_app game 140 "$exe" --keyboard-pointer
find_window
game=$(app_process)

# --- an arrow key starts the game from the title ---
title_lit() { [[ $(colours 200 188 420 214) =~ ^colour\ 0\ [0-9]+\ colour\ ([1-6])\ ([0-9]+)\ $ ]]; }
wait_shot title_lit || die "no title"
started=""
for ((i = 0; i < 20; i++)); do
  xdotool key Right
  sleep 0.15
  shoot
  read -r _ b _ _ <<<"$(summary | head -n 1)"
  [[ $b =~ ^[1-6]$ ]] && started=1 && break
done
[ -n "$started" ] || die "an arrow key did not start the game from the title"
echo "ok: an arrow key starts the game from the title"
wait_shot read_pieces || die "the board does not show six pieces: $(summary | tr '\n' ';')"

# --- the six pieces home, the keys alone ---
for k in 6 5 4 3 2 1; do steer_home "$k"; done
wait_shot face_shown || die "no face after the sixth drop"
echo "ok: the face"
xdotool keydown Up
sleep 0.8
xdotool keyup Up
new_board() { read -r _ b _ _ <<<"$(summary | head -n 1)"; [[ $b =~ ^[1-6]$ ]] && pixel_is 0 320 165; }
wait_shot new_board || die "no new board after a held arrow went into the face"
echo "ok: a held arrow goes into the face: the next board"

# --- no launcher: Esc leads to the report, and an arrow key answers it ---
xdotool key Escape
report_shown() { [[ $(colours 0 0 719 399) =~ colour\ 7 ]] || [[ $(colours 0 0 719 399) =~ colour\ 15 ]]; }
sleep 1
shoot
if app_ended; then
  die "the game ended before the report's key"
fi
echo "ok: the report waits for its key"
xdotool key Right
status=""
retry 50 0.1 app_ended && { wait "$app_pid"; status=$?; app_pid=""; }
if [ "$status" = 1 ]; then
  echo "ok: an arrow key answers \"Hit any key\": status 1"
else
  fail "after an arrow key at the report: status '${status:-still running}'"
fi
finish
