#!/usr/bin/env bash
# Real-window check of the game under Xvfb: the blinking title, the board and the cross pointer
# after xdotool moves the pointer, then Esc handing over to a test launcher "menu".
# Usage: game_window.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
shots="$build/xvfb_shots"
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo import timeout
need_built "$exe" "$reader"
mkdir -p "$shots"
make_work game_window

# --- a private X server, the launcher and the game in the launcher's directory ---
start_game_window 60

# --- the title: the three lines in one of colours 1..6, blinking ---
# Sampled for about 3 s: the title must keep blinking (on and off every 229 ms), not show one
# phase and stick there.
title_colour="" lit=0 dark=0 flips=0 last=""
title_until=$((SECONDS + 3))
for _ in $(seq 60); do
  shoot
  line1=$(colours 200 188 420 214)
  if [ "$line1" = "colour 0 $((221 * 27)) " ]; then
    dark=$((dark + 1))
    [ "$last" = lit ] && flips=$((flips + 1))
    last=dark
  elif [[ $line1 =~ ^colour\ 0\ [0-9]+\ colour\ ([1-6])\ ([0-9]+)\ $ ]] && [ "${BASH_REMATCH[2]}" -gt 200 ]; then
    c=${BASH_REMATCH[1]}
    if [ -z "$title_colour" ]; then
      title_colour=$c
      keep_shot "$shots/window_title.png"
      line2=$(colours 136 226 488 252)
      [[ $line2 =~ ^colour\ 0\ [0-9]+\ colour\ $c\ [0-9]+\ $ ]] ||
        fail "second title line is not in colour $c: $line2"
    elif [ "$c" != "$title_colour" ]; then
      fail "title changed colour from $title_colour to $c"
    fi
    lit=$((lit + 1))
    [ "$last" = dark ] && flips=$((flips + 1))
    last=lit
  else
    fail "title line shows $line1"
    break
  fi
  [ "$SECONDS" -ge "$title_until" ] && [ "$flips" -ge 3 ] && break
  [ "$SECONDS" -ge $((title_until + 3)) ] && break
  sleep 0.05
done
if [ -n "$title_colour" ]; then
  echo "ok: title in colour $title_colour"
else
  fail "title never shown"
fi
if [ "$flips" -ge 3 ]; then
  echo "ok: title blinks ($lit lit, $dark dark screenshots, $flips changes)"
else
  fail "title does not keep blinking: $lit lit, $dark dark screenshots, $flips changes"
fi

# --- pointer moves leave the title: the board in graphics mode ---
wake_board || die "no board after pointer moves"
echo "ok: board in colour $board"

# Waits for the white cross bars of 15 pixels centred on logical ($1, $2).
expect_cross() {
  local x=$1 y=$2
  if wait_shot cross_at "$x" "$y"; then
    echo "ok: white cross centred on $x,$y"
  else
    fail "no cross centred on $x,$y: row $(colours $((x - 8)) "$y" $((x + 8)) "$y"), \
column $(colours "$x" $((y - 8)) "$x" $((y + 8)))"
  fi
}
# Where the last move near the centre left the real pointer.
read_pointer
expect_cross $((mouse_X - X)) $((mouse_Y - Y))

# The cross on the board strip, where nothing but the board colour lies around it.
px=337 py=150
move_to "$px" "$py"
expect_cross "$px" "$py"
keep_shot "$shots/window_board.png"
around=$(colours $((px - 10)) $((py - 8)) $((px + 10)) $((py + 8)))
want=$(printf 'colour %s %s colour 15 29 ' "$board" $((21 * 17 - 29)))
if [ "$around" = "$want" ]; then
  echo "ok: only the cross around the hot spot"
else
  fail "around the hot spot: $around (want $want)"
fi

# The board strip: white outline, board colour inside with black holes and white frames.
if all_colour 15 0 0 639 0 && all_colour 15 0 159 639 159 && all_colour 15 0 0 0 159 &&
   all_colour 15 639 0 639 159; then
  echo "ok: white board outline"
else
  fail "board outline not white"
fi
inside=$(colours 1 1 638 158)
if [[ $inside =~ ^colour\ 0\ [0-9]+\ colour\ $board\ ([0-9]+)\ colour\ 15\ [0-9]+\ $ ]] &&
   [ "${BASH_REMATCH[1]}" -gt 60000 ]; then
  echo "ok: board inside: $inside"
else
  fail "board inside shows $inside"
fi
s=$(summary)
if grep -c '^piece [1-6] ' <<<"$s" | grep -qx 6; then
  echo "ok: six pieces below the board"
else
  fail "pieces: $(tr '\n' ';' <<<"$s")"
fi
if [ "$(grep -c '^hole [1-6] 0$' <<<"$s")" = 6 ]; then
  echo "ok: six black holes"
else
  fail "holes: $(tr '\n' ';' <<<"$s")"
fi

# --- Esc: the launcher takes the game's place and receives the code byte ---
xdotool key Escape
expect_app_exit
expect_launcher_record "$game"
xdotool search --name '^ZEPHORANDULE$' >/dev/null 2>&1 && fail "the window is still there"
expect_quiet_stderr
finish
