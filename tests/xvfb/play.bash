# shellcheck shell=bash
# Playing the game by hand-made xdotool moves in a window shown at 1x, over the screenshots and
# the board reader of common.bash: the piece table, reading the board, carrying a piece into its
# hole, a whole board, the face. Sourced after common.bash; needs reader, X and Y set.
#
# Variables shared with the scripts:
#   board piece            the board's and the pieces' colours (palette indices)
#   piece_x[k] piece_y[k]  where piece k (1..6) lay when the board was read

# The game's pieces: half square, hole centre x.
half=(0 24 32 40 48 56 64)
hole_x=(0 34 99 183 287 411 556)
# Parking place of the pointer on the board strip, clear of holes, frames and pieces.
park_x=337 park_y=150

# Reads board, piece, piece_x and piece_y from the last screenshot; true when six pieces lie
# below the board in two different colours.
read_pieces() {
  local s k x y
  s=$(summary) || return 1
  read -r _ board _ piece <<<"$(head -n 1 <<<"$s")"
  [[ $board =~ ^[1-6]$ && $piece =~ ^[1-6]$ ]] && [ "$board" != "$piece" ] || return 1
  piece_x=() piece_y=()
  while read -r _ k x y; do piece_x[k]=$x piece_y[k]=$y; done < <(grep '^piece' <<<"$s")
  [ "${#piece_x[@]}" = 6 ]
}
# From the title: moves the pointer until the board shows, parks it on the board strip and
# reads the pieces; dies when that fails.
start_board() {
  wake_board || die "no board after pointer moves"
  glide_to "$park_x" "$park_y" 5
  wait_shot read_pieces || die "the board does not show six pieces: $(summary | tr '\n' ';')"
  echo "ok: a board in colour $board, pieces in colour $piece"
}
# The next board after the face, read the same way.
read_next_board() {
  wait_shot read_pieces || die "the next board does not show six pieces: $(summary | tr '\n' ';')"
  echo "ok: the next board in colour $board, pieces in colour $piece"
}

picked_up() { pixel_is 15 $(($1 - $3)) "$2"; }  # the white square's left edge at the centre row
drawn_at() { pixel_is "$piece" "$1" "$2" && pixel_is 15 $(($1 - $3)) "$2"; }
dropped() { pixel_is "$piece" "$1" 80 && all_colour "$board" $(($1 - $2)) $((80 - $2)) $(($1 + $2 - 1)) $((80 - $2)); }

# Glides to piece $1 where it was read, waits for the cross there and clicks: the piece is
# picked up (or the script dies).
pick_up() {
  local k=$1 x=${piece_x[$1]} y=${piece_y[$1]}
  glide_to "$x" "$y" 8
  wait_shot cross_at "$x" "$y" || die "piece $k: the pointer never showed at its centre $x,$y"
  xdotool click 1
  wait_shot picked_up "$x" "$y" "${half[$k]}" || die "piece $k at $x,$y not picked up"
}
# Carries piece $1, picked up, over its hole in steps and clicks: it is dropped in (or the
# script dies). (tx + 1, 86) rounds down to (tx, 80), tx the hole's centre rounded down to 8.
drop_in_hole() {
  local k=$1 hx=${hole_x[$1]} h=${half[$1]}
  local tx=$((hx - hx % 8))
  glide_to $((tx + 1)) 86 12
  wait_shot drawn_at "$tx" 80 "$h" || die "piece $k: its picture never came to $tx,80"
  xdotool click 1
  wait_shot dropped "$hx" "$h" || die "piece $k not dropped into hole $hx,80"
  echo "ok: piece $k carried into its hole"
}
carry_home() {
  pick_up "$1"
  drop_in_hole "$1"
}
# Carries all six pieces home, largest first, then waits for the face.
whole_board() {
  local k
  for k in 6 5 4 3 2 1; do carry_home "$k"; done
  wait_shot face_shown || die "no face after the sixth drop"
  # shellcheck disable=SC2034  # glide_to (common.bash) starts from there
  pointer_x=320 pointer_y=360  # where the game put the pointer
  echo "ok: the face"
}
face_shown() {
  pixel_is 15 320 165 && pixel_is 15 245 240 && pixel_is 15 395 240 && pixel_is 15 320 315 &&
    cross_at 320 360
}
