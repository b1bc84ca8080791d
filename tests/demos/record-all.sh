#!/usr/bin/env bash
# Records the regression demos of tests/demos/ anew: each game is played in a real window on a
# private Xvfb by hand-made xdotool moves, recorded with --record, copied here as NAME.demo, and
# given fresh hashes (NAME.hashes, by update-hashes.sh at new moments).
# Usage: tests/demos/record-all.sh EXE [NAME...]   (default: every demo below)
#   EXE   the zephorandule to record with, e.g. build/dev/zephorandule
# Needs Xvfb, xdotool and ImageMagick, and the board reader built beside EXE
# (EXE's folder/tests/board_reader). About three minutes for all four.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: $0 EXE [NAME...]}
shift
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
reader="$(dirname "$exe")/tests/board_reader"
deadline=600
# shellcheck source=../xvfb/common.bash
. "$here/../xvfb/common.bash"
# shellcheck source=../xvfb/play.bash
. "$here/../xvfb/play.bash"

all=(whole_board timeout_title esc_carrying face_next_click)
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${all[@]}")
for name in "${names[@]}"; do
  [[ " ${all[*]} " == *" $name "* ]] || { echo "unknown demo '$name' (the demos: ${all[*]})"; exit 64; }
done

need_tools Xvfb xdotool import timeout
need_built "$exe" "$reader"
make_work record_demos
start_xvfb
write_launcher

# Starts the game recording into $work/$1.demo and finds its window.
start_recording() {
  start_app game 300 "$exe" --record "$work/$1.demo"
  find_window
  game=$(app_process)
}
# Closes the window the way its close button does (SDL turns SIGTERM into the same quit).
close_window() {
  kill -TERM "$game"
  expect_app_exit
}
title_shown() {
  [[ $(colours 200 188 420 214) =~ ^colour\ 0\ [0-9]+\ colour\ ([1-6])\ ([0-9]+)\ $ ]] &&
    [ "${BASH_REMATCH[2]}" -gt 200 ]
}

# A whole board, the face, and Esc at the face: the hand-off.
play_whole_board() {
  start_board
  whole_board
  sleep 1
  xdotool key Escape
  expect_app_exit
}

# A piece home, another carried about, then the mouse left alone: after 60 s the title comes
# back; a while at the blinking title, the next board, and the window closed.
play_timeout_title() {
  start_board
  carry_home 6
  pick_up 4
  glide_to 300 260 8
  echo "waiting 62 s for the timeout"
  sleep 62
  wait_shot title_shown || die "no title after the timeout"
  echo "ok: the title after the timeout"
  sleep 8
  start_board
  sleep 1
  close_window
}

# Two pieces home, the third carried half way, and Esc while carrying: the hand-off.
play_esc_carrying() {
  start_board
  carry_home 6
  carry_home 5
  pick_up 3
  glide_to 250 200 6
  sleep 0.5
  xdotool key Escape
  expect_app_exit
}

# A whole board, then the face reached by a move and a click that come together: the click
# is the next game's first. Then a piece of the next board home, and the window closed.
play_face_next_click() {
  start_board
  whole_board
  sleep 1
  xdotool mousemove $((X + 320)) $((Y + 250)) click 1
  pointer_x=320 pointer_y=250
  read_next_board
  carry_home 6
  sleep 1
  close_window
}

for name in "${names[@]}"; do
  echo "--- $name ---"
  start_recording "$name"
  "play_$name"
  cp "$work/$name.demo" "$here/$name.demo"
  rm -f "$here/$name.hashes"
  echo "ok: $here/$name.demo: $(grep -c '^wait' "$here/$name.demo") waits, $(wc -c <"$here/$name.demo") bytes"
done
[ "$failures" -eq 0 ] || exit 1
"$here/update-hashes.sh" "$exe" "${names[@]}" || exit 1
finish
