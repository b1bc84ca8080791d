#!/usr/bin/env bash
# A whole board in a real window under Xvfb where every move and its click come as one
# xdotool command (`mousemove X Y click 1`), so they reach the game together: each piece must
# be picked up where the pointer went and dropped into the hole it went over.
# Usage: click_at_once.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
deadline=90
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo import timeout
need_built "$exe" "$reader"
make_work click_at_once
start_game_window 90

half=(0 24 32 40 48 56 64)
hole_x=(0 34 99 183 287 411 556)

wake_board || die "no board after pointer moves"
move_to 337 150
# The pieces' centres from the board as drawn: piece_x[k], piece_y[k].
pieces_read() {
  local k x y
  piece_x=() piece_y=()
  while read -r _ k x y; do piece_x[k]=$x piece_y[k]=$y; done < <(summary | grep '^piece')
  [ "${#piece_x[@]}" = 6 ]
}
wait_shot pieces_read || die "the board does not show six pieces: $(summary | tr '\n' ';')"
read -r _ board _ piece <<<"$(summary | head -n 1)"

picked_up() { pixel_is 15 $(($1 - $3)) "$2"; }  # the white square's left edge at the centre row
dropped() { pixel_is "$piece" "$1" 80 && all_colour "$board" $(($1 - $2)) $((80 - $2)) $(($1 + $2 - 1)) $((80 - $2)); }
for k in 6 5 4 3 2 1; do
  x=${piece_x[$k]} y=${piece_y[$k]} h=${half[$k]} hx=${hole_x[$k]}
  xdotool mousemove $((X + x)) $((Y + y)) click 1
  wait_shot picked_up "$x" "$y" "$h" || die "piece $k at $x,$y not picked up by a move and click at once"
  tx=$((hx - hx % 8))
  xdotool mousemove $((X + tx + 1)) $((Y + 86)) click 1
  wait_shot dropped "$hx" "$h" || die "piece $k not dropped by a move and click at once over hole $hx,80"
  echo "ok: piece $k picked up and dropped, each by one move-and-click"
done

face_shown() { pixel_is 15 320 165 && pixel_is 15 245 240 && pixel_is 15 395 240; }
wait_shot face_shown || die "no face after the sixth drop"
echo "ok: the face after six move-and-click pairs"
finish
