#!/usr/bin/env bash
# Real-window check of the game under Xvfb: the blinking title, the board and the cross pointer
# after xdotool moves the pointer, then Esc handing over to a test launcher "menu".
# Usage: game_window.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
shots="$build/xvfb_shots"

for tool in Xvfb xdotool import timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
for f in "$exe" "$reader"; do
  if [ ! -x "$f" ]; then
    echo "FAIL: $f is not built"
    exit 1
  fi
done
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
mkdir -p "$shots"

work=$(mktemp -d "${TMPDIR:-/tmp}/zp_game_window.XXXXXX")
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Ends the script at once: what follows depends on what failed.
die() {
  fail "$*"
  [ -s "$work/game.err" ] && echo "--- game stderr ---" && head -c 2000 "$work/game.err"
  exit 1
}

# --- a private X server; it picks a free display itself and says which ---
display=""
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  n=$(head -n 1 "$work/display" 2>/dev/null)
  if [ -n "$n" ] && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
    display=":$n"
    break
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || die "no Xvfb display could be started"
export DISPLAY=$display
echo "ok: Xvfb on $DISPLAY"

# --- the launcher: records what it was given and who it is ---
cat >"$work/menu" <<EOF
#!/bin/sh
echo "ica=\$BIOS_ICA pid=\$\$" >"$work/record"
exit 0
EOF
chmod +x "$work/menu"

# --- the game, in the launcher's directory ---
# Leak checking is off for the windowed run only: the SDL and X libraries leak at exit.
(cd "$work" && exec env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
   SDL_VIDEODRIVER=x11 timeout 60 "$exe" >"$work/game.out" 2>"$work/game.err") &
game_pid=$!
wid=$(timeout 10 xdotool search --sync --name '^ZEPHORANDULE$' | head -n 1)
[ -n "$wid" ] || die "no ZEPHORANDULE window"
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || die "window is ${WIDTH}x$HEIGHT, not 640x480"
echo "ok: window $wid at $X,$Y size ${WIDTH}x$HEIGHT"
game=$(pgrep -P "$game_pid" | head -n 1)

# Screenshot of the whole screen; the game's picture is at (X, Y) in it.
shot="$work/shot.png"
shoot() { import -window root "$shot" 2>/dev/null; }
# "colour C N" lines of the logical rectangle $1..$4 of the last shot, on one line.
colours() { "$reader" "$shot" "$X" "$Y" "$@" | tr '\n' ' '; }
# True when the logical rectangle $2..$5 of the last shot is all colour $1.
all_colour() {
  local c=$1
  shift
  [ "$(colours "$@")" = "colour $c $((($3 - $1 + 1) * ($4 - $2 + 1))) " ]
}
move_to() { xdotool mousemove $((X + $1)) $((Y + $2)); }
over_time() { [ "$SECONDS" -ge 50 ]; }

# --- the title: the three lines in one of colours 1..6, blinking ---
title_colour="" lit=0 dark=0
for _ in $(seq 40); do
  shoot
  line1=$(colours 200 188 420 214)
  if [ "$line1" = "colour 0 $((221 * 27)) " ]; then
    dark=$((dark + 1))
  elif [[ $line1 =~ ^colour\ 0\ [0-9]+\ colour\ ([1-6])\ ([0-9]+)\ $ ]] && [ "${BASH_REMATCH[2]}" -gt 200 ]; then
    c=${BASH_REMATCH[1]}
    if [ -z "$title_colour" ]; then
      title_colour=$c
      cp "$shot" "$shots/window_title.png"
      line2=$(colours 136 226 488 252)
      [[ $line2 =~ ^colour\ 0\ [0-9]+\ colour\ $c\ [0-9]+\ $ ]] ||
        fail "second title line is not in colour $c: $line2"
    elif [ "$c" != "$title_colour" ]; then
      fail "title changed colour from $title_colour to $c"
    fi
    lit=$((lit + 1))
  else
    fail "title line shows $line1"
    break
  fi
  [ "$lit" -gt 0 ] && [ "$dark" -gt 0 ] && break
  sleep 0.05
done
[ -n "$title_colour" ] && echo "ok: title in colour $title_colour" || fail "title never shown"
[ "$dark" -gt 0 ] && echo "ok: title blinks ($lit lit, $dark dark screenshots)" ||
  fail "title never blinked off in $lit screenshots"

# --- pointer moves leave the title: the board in graphics mode ---
cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
board=""
for i in $(seq 30); do
  xdotool mousemove $((cx + (i % 5) * 7 - 14)) $((cy + (i % 3) * 9 - 9))
  sleep 0.15
  shoot
  read -r _ board _ _ < <("$reader" "$shot" "$X" "$Y")
  [[ $board =~ ^[1-6]$ ]] && break
  board=""
  over_time && break
done
[ -n "$board" ] || die "no board after pointer moves"
echo "ok: board in colour $board"

# Waits for the white cross bars of 15 pixels centred on logical ($1, $2).
expect_cross() {
  local x=$1 y=$2
  for _ in $(seq 20); do
    sleep 0.1
    shoot
    if all_colour 15 $((x - 7)) "$y" $((x + 7)) "$y" && all_colour 15 "$x" $((y - 7)) "$x" $((y + 7)); then
      echo "ok: white cross centred on $x,$y"
      return 0
    fi
  done
  fail "no cross centred on $x,$y: row $(colours $((x - 8)) "$y" $((x + 8)) "$y"), \
column $(colours "$x" $((y - 8)) "$x" $((y + 8)))"
}
# Where the last move near the centre left the pointer.
eval "$(xdotool getmouselocation --shell)"  # X Y SCREEN WINDOW: the window's X, Y come back below
mx=$((X)) my=$((Y))
eval "$(xdotool getwindowgeometry --shell "$wid")"
expect_cross $((mx - X)) $((my - Y))

# The cross on the board strip, where nothing but the board colour lies around it.
px=337 py=150
move_to "$px" "$py"
expect_cross "$px" "$py"
cp "$shot" "$shots/window_board.png"
around=$(colours $((px - 10)) $((py - 8)) $((px + 10)) $((py + 8)))
want=$(printf 'colour %s %s colour 15 29 ' "$board" $((21 * 17 - 29)))
[ "$around" = "$want" ] && echo "ok: only the cross around the hot spot" ||
  fail "around the hot spot: $around (want $want)"

# The board strip: white outline, board colour inside with black holes and white frames.
all_colour 15 0 0 639 0 && all_colour 15 0 159 639 159 && all_colour 15 0 0 0 159 &&
  all_colour 15 639 0 639 159 && echo "ok: white board outline" || fail "board outline not white"
inside=$(colours 1 1 638 158)
[[ $inside =~ ^colour\ 0\ [0-9]+\ colour\ $board\ ([0-9]+)\ colour\ 15\ [0-9]+\ $ ]] &&
  [ "${BASH_REMATCH[1]}" -gt 60000 ] && echo "ok: board inside: $inside" ||
  fail "board inside shows $inside"
summary=$("$reader" "$shot" "$X" "$Y")
grep -c '^piece [1-6] ' <<<"$summary" | grep -qx 6 && echo "ok: six pieces below the board" ||
  fail "pieces: $(tr '\n' ';' <<<"$summary")"
[ "$(grep -c '^hole [1-6] 0$' <<<"$summary")" = 6 ] && echo "ok: six black holes" ||
  fail "holes: $(tr '\n' ';' <<<"$summary")"

# --- Esc: the launcher takes the game's place and receives the code byte ---
xdotool key Escape
status=""
for _ in $(seq 50); do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    wait "$game_pid"
    status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] && game_pid=""
[ "$status" = 0 ] && echo "ok: the game ended, status 0" || fail "game status '${status:-still running}'"
record=$(cat "$work/record" 2>/dev/null)
if [[ $record =~ ^ica=(09[0-9a-f]{30})\ pid=([0-9]+)$ ]]; then
  echo "ok: launcher received BIOS_ICA=${BASH_REMATCH[1]}"
  [ "${BASH_REMATCH[2]}" = "$game" ] && echo "ok: the launcher ran in the game's process $game" ||
    fail "launcher ran as process ${BASH_REMATCH[2]}, the game was $game"
else
  fail "launcher record is '$record'"
fi
xdotool search --name '^ZEPHORANDULE$' >/dev/null 2>&1 && fail "the window is still there"
[ -s "$work/game.err" ] && fail "game wrote to stderr: $(head -c 1000 "$work/game.err")"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
exit 0
