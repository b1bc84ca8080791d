# shellcheck shell=bash disable=SC2154  # the variables of common.bash, play.bash and the script
# Playing a board without the mouse, over play.bash: the pointer steered to exact places by a
# coarse move and then single 8-pixel steps, as read back from the real pointer, which the game
# moves over its own once the steering rests. Sourced after play.bash. The script defines:
#   coarse TX TY   a fast move most of the way towards logical (TX, TY)
#   step DIR       one 8-pixel step: up, down, left or right
#   click          the left button pressed and released
# and sets `steered_by` (how messages name the means).

# Sets px, py to the game's pointer as the real pointer shows it (logical pixels, 1x window).
where() {
  sleep 0.15
  read_pointer || return 1
  px=$((mouse_X - X)) py=$((mouse_Y - Y))
}
# Steers the pointer to logical (TX, TY), multiples of 8; dies when it never gets there.
steer_to() {
  local tx=$1 ty=$2 i n
  where || die "the real pointer cannot be read"
  coarse "$tx" "$ty"
  for ((i = 0; i < 8; i++)); do
    where || die "the real pointer cannot be read"
    [ "$px" = "$tx" ] && [ "$py" = "$ty" ] && return 0
    # Each step lands on the next multiple of 8: ceil(distance / 8) steps reach a multiple of 8.
    if [ "$px" != "$tx" ]; then
      for ((n = ((tx > px ? tx - px : px - tx) + 7) / 8; n > 0; n--)); do
        step "$([ "$tx" -gt "$px" ] && echo right || echo left)"
      done
    fi
    if [ "$py" != "$ty" ]; then
      for ((n = ((ty > py ? ty - py : py - ty) + 7) / 8; n > 0; n--)); do
        step "$([ "$ty" -gt "$py" ] && echo down || echo up)"
      done
    fi
  done
  die "$steered_by: the pointer never came to $tx,$ty (it is at $px,$py)"
}
# Carries piece $1 from where it was read into its hole: steered onto the piece, clicked,
# steered over the hole, clicked; dies when a step does not show.
steer_home() {
  local k=$1 x=${piece_x[$1]} y=${piece_y[$1]} h=${half[$1]} hx=${hole_x[$1]}
  local tx=$((hx - hx % 8))
  steer_to "$x" "$y"
  wait_shot cross_at "$x" "$y" || die "$steered_by: piece $k: no cross at its centre $x,$y"
  click
  wait_shot picked_up "$x" "$y" "$h" || die "$steered_by: piece $k at $x,$y not picked up"
  # Dropped from (tx, 88): the cross shown after the drop covers neither the hole's centre nor
  # its frame.
  steer_to "$tx" 88
  wait_shot drawn_at "$tx" 88 "$h" || die "$steered_by: piece $k: its picture never came to $tx,88"
  click
  wait_shot dropped "$hx" "$h" || die "$steered_by: piece $k not dropped into hole $hx,80"
  echo "ok: $steered_by: piece $k carried into its hole"
}
