#!/usr/bin/env bash
# A whole game with a gamepad alone in a real window under Xvfb: SDL's virtual game controller,
# driven through ZEPHORANDULE_TEST_PAD, starts the game with its stick, carries the six pieces
# home (stick, d-pad, A), reaches the face and the next board; a second pad attached and pulled
# out mid-game (its held stick stops with it); Back toggles fullscreen; Start hands over to
# "menu".
# Usage: gamepad.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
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

need_tools Xvfb xdotool xwininfo import timeout mkfifo awk
need_built "$exe" "$reader"
make_work gamepad
mkfifo "$work/pad" || die "no named pipe"
exec 7<>"$work/pad"
export ZEPHORANDULE_TEST_PAD="$work/pad"

# One command to the test pad, then a moment for the game to take it (a press and its release
# in one pump would be no change at all).
pad() {
  echo "$*" >&7
  sleep 0.04
}
steered_by="gamepad"
coarse() {
  local dx=$(($1 - px)) dy=$(($2 - py))
  # Full deflection towards the target for three quarters of the way at the top speed.
  read -r ax ay t <<<"$(awk -v dx="$dx" -v dy="$dy" 'BEGIN {
    d = sqrt(dx * dx + dy * dy); if (d < 40) { print 0, 0, 0; exit }
    printf "%d %d %.3f\n", 32767 * dx / d, 32767 * dy / d, 0.75 * d / 800 }')"
  [ "$t" = 0 ] && return 0
  pad "axis $ax $ay"
  sleep "$t"
  pad "axis 0 0"
}
step() {
  pad "button $1 1"
  pad "button $1 0"
}
click() {
  pad "button a 1"
  pad "button a 0"
}

start_game_window 140
pad attach

# --- the stick starts the game from the title ---
title_lit() { [[ $(colours 200 188 420 214) =~ ^colour\ 0\ [0-9]+\ colour\ ([1-6])\ ([0-9]+)\ $ ]]; }
wait_shot title_lit || die "no title"
started=""
for ((i = 0; i < 20; i++)); do
  pad "axis 20000 0"
  sleep 0.1
  pad "axis 0 0"
  shoot
  read -r _ b _ _ <<<"$(summary | head -n 1)"
  [[ $b =~ ^[1-6]$ ]] && started=1 && break
done
[ -n "$started" ] || die "the stick did not start the game from the title"
echo "ok: the stick starts the game from the title"
wait_shot read_pieces || die "the board does not show six pieces: $(summary | tr '\n' ';')"

# --- the six pieces home, the pad alone; a second pad comes and goes after the first ---
steer_home 6
pad attach
where || die "no pointer"
before="$px,$py"
pad "axis 0 32767"  # the new pad's stick, full down
sleep 0.2
pad detach          # pulled out with its stick held
where
moved="$px,$py"
sleep 0.4
where
# The game's own cross, not only the real pointer (which follows the game's once the pads rest).
shoot
if [ "$moved" != "$before" ] && [ "$px,$py" = "$moved" ] && cross_at "$px" "$py"; then
  echo "ok: a pad attached mid-game moves the pointer ($before to $moved), and stops when pulled out"
else
  fail "second pad: pointer $before, after its stick $moved, later $px,$py"
fi
for k in 5 4 3 2 1; do steer_home "$k"; done
wait_shot face_shown || die "no face after the sixth drop"
echo "ok: the face"

# --- the stick into the face: the next board ---
pad "axis 0 -32767"
sleep 0.25
pad "axis 0 0"
new_board() { read -r _ b _ _ <<<"$(summary | head -n 1)"; [[ $b =~ ^[1-6]$ ]] && pixel_is 0 320 165; }
wait_shot new_board || die "no new board after the stick went into the face"
echo "ok: the next board"

# --- Back toggles fullscreen (without a window manager the window keeps its size: the settings
# written as the game hands over say so) ---
pad "button back 1"
pad "button back 0"

# --- Start is Esc: the launcher takes the game's place ---
pad "button start 1"
expect_app_exit
expect_launcher_record "$game"
if grep -qx 'fullscreen = true' "$work/config/zephorandule/settings.ini" 2>/dev/null; then
  echo "ok: Back toggled fullscreen"
else
  fail "Back: the settings say $(tr '\n' ';' <"$work/config/zephorandule/settings.ini" 2>&1)"
fi
expect_quiet_stderr
finish
