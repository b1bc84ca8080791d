#!/usr/bin/env bash
# End-to-end game in a real window under Xvfb, driven by xdotool: title, board, the six pieces
# carried and dropped, the face, the next board, Esc and the launcher's code byte.
# Usage: game_full.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# Screenshots of the title, the board, a carry, the face and the next board go to
# <build dir>/xvfb_shots.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
shots="$build/xvfb_shots"
deadline=100
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo import timeout
need_built "$exe" "$reader"
mkdir -p "$shots"
failed_shot="$shots/full_failed.png"
rm -f "$failed_shot"
make_work game_full

# --- the reader refuses bad input with a message, not a crash ---
"$reader" "$work/none.png" 0 0 >/dev/null 2>"$work/reader.err"
rc=$?
if [ "$rc" = 2 ] && grep -q 'none.png' "$work/reader.err"; then
  echo "ok: reader rejects a missing file"
else
  fail "reader on a missing file: status $rc, $(cat "$work/reader.err")"
fi

# --- a private X server, the launcher and the game in the launcher's directory ---
start_game_window 100

# --- helpers over screenshots, in logical coordinates ---
# The game's pieces: half square, hole centre x, centre ranges (x0 x1 y0 y1).
half=(0 24 32 40 48 56 64)
hole_x=(0 34 99 183 287 411 556)
range=("" "24 623 184 455" "32 615 192 447" "40 607 200 439" "48 591 208 431"
       "56 591 216 423" "64 583 224 415")
# Parking place of the pointer on the board strip, clear of holes, frames and pieces.
park_x=337 park_y=150
board_summary=""

# Reads the board of the last shot into board, piece, piece_x[k], piece_y[k]; true when it is a
# fresh game: board and piece colours 1..6 and different, six black holes, the six pieces each
# once and nothing else of the piece colour below the board.
read_board() {
  local s k x y
  s=$(summary) || return 1
  board_summary=$s
  read -r _ board _ piece <<<"$(head -n 1 <<<"$s")"
  [[ $board =~ ^[1-6]$ && $piece =~ ^[1-6]$ ]] && [ "$board" != "$piece" ] || return 1
  [ "$(grep -c '^hole [1-6] 0$' <<<"$s")" = 6 ] || return 1
  grep -q '^other' <<<"$s" && return 1
  piece_x=() piece_y=()
  while read -r _ k x y; do
    [ -z "${piece_x[$k]:-}" ] || return 1
    piece_x[k]=$x piece_y[k]=$y
  done < <(grep '^piece' <<<"$s")
  [ "${#piece_x[@]}" = 6 ]
}
# Checks the pieces read lie on multiples of 8 within their ranges, squares below the board.
check_layout() {
  local k lo_x hi_x lo_y hi_y bad=""
  for k in 1 2 3 4 5 6; do
    read -r lo_x hi_x lo_y hi_y <<<"${range[$k]}"
    local x=${piece_x[$k]} y=${piece_y[$k]}
    if ((x % 8 || y % 8 || x < lo_x || x > hi_x - 7 || y < lo_y || y > hi_y - 7)); then
      bad+=" piece $k at $x,$y;"
    fi
  done
  if [ -z "$bad" ]; then
    echo "ok: $1: pieces on multiples of 8 within their ranges"
  else
    fail "$1: misplaced:$bad"
  fi
}

# --- the title ---
title_lit() {
  [[ $(colours 200 188 420 214) =~ ^colour\ 0\ [0-9]+\ colour\ ([1-6])\ ([0-9]+)\ $ ]] &&
    [ "${BASH_REMATCH[2]}" -gt 200 ]
}
wait_shot title_lit || die "no title: $(colours 200 188 420 214)"
keep_shot "$shots/full_title.png"
echo "ok: title in colour ${BASH_REMATCH[1]}"

# --- moves start the game (the first ones may fall into the title's one-second pause) ---
wake_board || die "no board after pointer moves"
move_to "$park_x" "$park_y"
wait_shot read_board || die "the first board is not a fresh game: $(tr '\n' ';' <<<"$board_summary")"
keep_shot "$shots/full_board.png"
echo "ok: board colour $board, pieces colour $piece:$(for k in 1 2 3 4 5 6; do
  printf ' %d@%d,%d' "$k" "${piece_x[$k]}" "${piece_y[$k]}"; done)"
check_layout "first game"

# --- the six pieces, largest first ---
picked_up() { pixel_is 15 $(($1 - $3)) "$2"; }  # the white square's left edge at the centre row
drawn_at() { pixel_is "$piece" "$1" "$2" && pixel_is 15 $(($1 - $3)) "$2"; }
dropped() { pixel_is "$piece" "$1" 80 && all_colour "$board" $(($2 - $3)) $((80 - $3)) $(($2 + $3 - 1)) $((80 - $3)); }
for k in 6 5 4 3 2 1; do
  x=${piece_x[$k]} y=${piece_y[$k]} h=${half[$k]} hx=${hole_x[$k]}
  tx=$((hx - hx % 8))  # the drawn centre is the pointer rounded down to multiples of 8
  glide_to "$x" "$y" 6
  wait_shot cross_at "$x" "$y" || die "piece $k: the pointer never showed at its centre $x,$y"
  xdotool click 1
  wait_shot picked_up "$x" "$y" "$h" || die "piece $k at $x,$y not picked up"
  # (tx + 1, 86) rounds to (tx, 80); the cross shown after the drop then covers neither the
  # hole centre nor the hole's frame.
  glide_to $((tx + 1)) 86 10
  wait_shot drawn_at "$tx" 80 "$h" || die "piece $k: its picture never came to $tx,80"
  [ "$k" = 6 ] && keep_shot "$shots/full_carry.png"
  xdotool click 1
  wait_shot dropped "$hx" "$hx" "$h" || die "piece $k not dropped into hole $hx,80: \
centre $(colours "$hx" 80 "$hx" 80), frame top $(colours $((hx - h)) $((80 - h)) $((hx + h - 1)) $((80 - h)))"
  if ! { all_colour 0 $((x - h)) $((y - h)) $((x + h - 1)) $((y + h)) &&
         all_colour "$board" $((tx - h)) 80 $((tx - h)) 80; }; then
    fail "piece $k: its old square or the board under the picture was not restored"
  fi
  echo "ok: piece $k carried from $x,$y and dropped into its hole"
done
s=$(summary)
grep -q '^piece' <<<"$s" && fail "pieces still lying after six drops: $(tr '\n' ';' <<<"$s")"
if [ "$(grep -c "^hole [1-6] $piece\$" <<<"$s")" = 6 ]; then
  echo "ok: six holes in colour $piece"
else
  fail "holes after six drops: $(tr '\n' ';' <<<"$s")"
fi

# --- the face, after the one-second pause, with the pointer put below it ---
face_shown() {
  pixel_is 15 320 165 && pixel_is 15 320 166 && pixel_is 15 245 240 && pixel_is 15 395 240 &&
    pixel_is 15 320 315 && pixel_is 15 287 203 && pixel_is 15 353 203
}
wait_shot face_shown || die "no face after the sixth drop"
cross_at 320 360 || { sleep 0.3; shoot; }
keep_shot "$shots/full_face.png"
echo "ok: face drawn"
if cross_at 320 360; then
  echo "ok: the game's pointer shown at 320,360"
else
  fail "no cross at 320,360: $(colours 312 360 328 360)"
fi
if [ "$(grep -c "^hole [1-6] $piece\$" <<<"$(summary)")" = 6 ]; then
  echo "ok: the finished board under the face"
else
  fail "board under the face: $(summary | tr '\n' ';')"
fi
read_pointer
if [ "$mouse_X" = $((X + 320)) ] && [ "$mouse_Y" = $((Y + 360)) ]; then
  echo "ok: the real pointer was warped to 320,360"
else
  fail "real pointer at $mouse_X,$mouse_Y, not at $((X + 320)),$((Y + 360))"
fi
pointer_x=320 pointer_y=360

# --- into the face: a new game ---
move_to 320 330  # still outside (distance 90): the face stays
sleep 0.3
shoot
if face_shown; then
  echo "ok: the face stays with the pointer at distance 90"
else
  fail "the face went away with the pointer outside it"
fi
move_to 320 250
new_board() { read -r _ b _ _ <<<"$(summary | head -n 1)"; [[ $b =~ ^[1-6]$ ]] && pixel_is 0 320 165; }
wait_shot new_board || die "no new board after the pointer entered the face"
move_to "$park_x" "$park_y"
wait_shot read_board || die "the next board is not a fresh game: $(tr '\n' ';' <<<"$board_summary")"
keep_shot "$shots/full_next.png"
echo "ok: next board colour $board, pieces colour $piece"
check_layout "next game"

# --- Esc: the launcher takes the game's place and receives the code byte ---
xdotool key Escape
expect_app_exit
expect_launcher_record "$game"
expect_quiet_stderr
finish
