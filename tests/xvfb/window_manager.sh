#!/usr/bin/env bash
# Real-window checks of the game under a window manager (openbox) on Xvfb: toggling fullscreen
# is not a movement (F11 at the title leaves the title; on the board the pointer keeps its
# place in the picture and the real pointer is moved to match), the window's close button ends
# the game with status 0, and the fullscreen state left is remembered for the next start.
# Usage: window_manager.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
shots="$build/xvfb_shots"
deadline=90
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo xprop openbox import convert timeout
need_built "$exe" "$reader"
mkdir -p "$shots"
failed_shot="$shots/wm_failed.png"
rm -f "$failed_shot"
make_work window_manager
start_xvfb
start_wm
write_launcher

# The board strip's pixel at logical (337, 150) is black on the title, the board's colour on
# the board. The picture of a window at 1x is at X, Y; fullscreen on the 1280x1024 screen it is
# at 2x from 0,32, and the checks of common.bash read it after it is sampled down to 1x.
on_title() { pixel_is 0 337 150; }
on_board() { ! pixel_is 0 337 150; }
# Sets X Y for the checks over a fullscreen window: its picture is sampled into $shot at 1x.
sample_fullscreen() {
  convert "$shot" -crop 1280x960+0+32 +repage -sample 640x480 "$shot.small.png" && mv -f "$shot.small.png" "$shot"
  X=0 Y=0
}
shoot_fullscreen() { shoot && sample_fullscreen; }
fullscreen_then() { shoot_fullscreen && "$@"; }
expect_size() {
  local i
  for ((i = 0; i < 30; i++)); do
    read_geometry
    [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ] && break
    sleep 0.1
  done
  if [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]; then
    echo "ok: $3: ${WIDTH}x$HEIGHT at $X,$Y"
  else
    die "$3: the window is ${WIDTH}x$HEIGHT, not $1x$2"
  fi
}

# --- the game in a managed window: the size it has without settings ---
start_app game 80 "$exe"
find_window
expect_size 640 480 "the first window, no settings"
game=$(app_process)

# --- F11 at the title with the pointer still over the window: no movement, the title stays ---
move_to 100 100
sleep 1.5  # past the title's one-second pause: from here on any movement starts a game
shoot
on_title || die "no title before F11"
xdotool key F11
expect_size 1280 1024 "F11: fullscreen"
sleep 1
shoot_fullscreen
keep_shot "$shots/wm_title_fullscreen.png"
if on_title; then echo "ok: the title stays after F11"; else fail "F11 at the title started a game"; fi
read_pointer
# Logical 100,100 at 2x from 0,32: window point 200, 232 (the centre of the 2x2 block, rounded down).
if [ "$mouse_X" = 200 ] && [ "$mouse_Y" = 232 ]; then
  echo "ok: the real pointer was moved over the game's, 100,100 in the fullscreen picture"
else
  fail "the real pointer is at $mouse_X,$mouse_Y after F11, not over logical 100,100 (200,232)"
fi
xdotool key F11
expect_size 640 480 "F11 again: a window"
sleep 1
shoot
if on_title; then echo "ok: the title stays after F11 back"; else fail "F11 back to the window started a game"; fi

# --- on the board: the cross keeps its place through F11 both ways ---
wake_board || die "no board after pointer moves"
move_to 337 150
wait_shot cross_at 337 150 || die "no cross at 337,150 on the board"
xdotool key F11
expect_size 1280 1024 "F11 on the board"
sleep 0.5
if retry 25 0.2 fullscreen_then cross_at 337 150; then
  echo "ok: on the board the cross stays at 337,150 in the fullscreen picture"
else
  keep_shot "$shots/wm_board_fullscreen.png"
  fail "the cross moved with F11: row $(colours 320 150 354 150)"
fi
read_geometry
xdotool mousemove_relative -- 16 0  # 8 logical pixels at 2x: the game follows from its place
if retry 25 0.2 fullscreen_then cross_at 345 150; then
  echo "ok: a motion after F11 moves the cross from where it was"
else
  fail "after F11 a motion of 8 did not take the cross to 345,150: row $(colours 330 150 362 150)"
fi

# --- the close button, fullscreen left on: status 0, the state remembered ---
xdotool key F11
expect_size 640 480 "F11 back"
xdotool key F11
expect_size 1280 1024 "and fullscreen again"
xdotool key F11
expect_size 640 480 "and a window"
# The frame's close button, at the right end of the title bar above the window.
read_geometry
xdotool mousemove $((X + WIDTH - 10)) $((Y - 10)) click 1
expect_app_exit
[ -e "$work/record" ] && fail "the close button handed over to the launcher"
settings="$work/config/zephorandule/settings.ini"
if grep -qx 'fullscreen = false' "$settings" && grep -qx 'window = 640x480' "$settings"; then
  echo "ok: closed as a 640x480 window, and so remembered"
else
  fail "the settings after closing: $(tr '\n' ';' <"$settings" 2>/dev/null)"
fi

# --- fullscreen remembered: closed fullscreen, it starts fullscreen; F11 gives the window ---
start_app game 40 "$exe" --fullscreen
find_window
expect_size 1280 1024 "--fullscreen"
xdotool key alt+F4  # openbox's own close
expect_app_exit
grep -qx 'fullscreen = true' "$settings" || fail "closed fullscreen, the settings say: $(tr '\n' ';' <"$settings")"
start_app game 40 "$exe"
find_window
game=$(app_process)
expect_size 1280 1024 "started fullscreen from the settings"
xdotool key F11
expect_size 640 480 "F11: the remembered window"
xdotool mousemove $((X + 50)) $((Y + 50)) key Escape
expect_app_exit
expect_launcher_record "$game"
expect_quiet_stderr
finish
