#!/usr/bin/env bash
# The game on a real Wayland compositor without a GPU: weston with its pixman renderer, nested
# in Xvfb through its X11 backend, the game on SDL's wayland driver. Its window shows the
# picture (screenshots of weston's output, kept in <build dir>/tests/wayland/), the pointer,
# F12, F11 and Esc reach it (xdotool's input to weston's X window, which weston hands to the
# focused client), the compositor killed ends it with status 3 and one line, a stopped one
# makes it give up with status 2.
# Usage: wayland.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing or weston
# cannot start here.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks retry runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
deadline=150
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool weston import convert identify xwininfo timeout
need_built "$exe"
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
make_work wayland
keep="$build/tests/wayland"
mkdir -p "$keep"
rm -f "$keep"/*.png

weston_pid=""
socket=zp-wayland
runtime="$work/runtime"
mkdir -m 700 "$runtime"
cleanup_weston() {
  [ -n "$weston_pid" ] && kill -CONT "$weston_pid" 2>/dev/null && kill "$weston_pid" 2>/dev/null
  cleanup
}
trap cleanup_weston EXIT

# Starts weston on the X display, 1024x768, pixman renderer, its socket in $runtime; sets
# weston_pid and OX OY (its output's place on the X screen). Exits 77 when it does not start.
start_weston() {
  rm -f "$runtime/$socket" "$runtime/$socket.lock"
  XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --socket="$socket" \
    --width=1024 --height=768 --idle-time=0 >"$work/weston.log" 2>&1 &
  weston_pid=$!
  if ! retry 100 0.1 weston_up; then
    echo "SKIP: weston cannot start here: $(tail -n 5 "$work/weston.log")"
    exit 77
  fi
  read -r OX OY <<<"$(xwininfo -name 'Weston Compositor - screen0' |
    awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')"
  echo "ok: weston (pixman) on $DISPLAY, socket $socket, output at $OX,$OY"
}
weston_up() {
  [ -S "$runtime/$socket" ] && xwininfo -name 'Weston Compositor - screen0' >/dev/null 2>&1
}

# Starts the game on the compositor only (no DISPLAY), in $work, killed after $1 seconds;
# its settings in $2. Sets app_pid; game is its process once it shows (see shows_game).
start_wayland_game() {
  app_name=game app_out="$work/game.out" app_err="$work/game.err"
  (cd "$work" && exec env -u DISPLAY LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$lsan_options" \
     XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland \
     XDG_CONFIG_HOME="$2" XDG_PICTURES_DIR="$work/pictures" \
     timeout "$1" "$exe" >"$app_out" 2>"$app_err") &
  app_pid=$!
}

# A screenshot of weston's output (the X window it draws into) into $shot.
shoot_output() { import -window "$(xwininfo -name 'Weston Compositor - screen0' | awk '/Window id:/ { print $4 }')" "$shot" 2>/dev/null; }
# How many pixels of $shot have the colour "R,G,B" $1.
count_colour() {
  convert "$shot" -format %c histogram:info:- 2>/dev/null |
    awk -v c="($1)" '$2 == c { sub(":", "", $1); n = $1 } END { print n + 0 }'
}
# How many pixels of $shot have one of the game's saturated colours (palette 1..6, 9..14):
# nothing on weston's desktop has them.
game_pixels() {
  convert "$shot" -format %c histogram:info:- 2>/dev/null | awk '
    BEGIN { split("0,0,170 0,170,0 0,170,170 170,0,0 170,0,170 170,85,0 85,85,255 85,255,85 " \
                  "85,255,255 255,85,85 255,85,255 255,255,85", c, " ")
            for (i in c) want["(" c[i] ")"] = 1 }
    ($2 in want) { sub(":", "", $1); n += $1 } END { print n + 0 }'
}
# True when a new screenshot shows at least $1 pixels of the game's colours.
shows_game() { shoot_output && [ "$(game_pixels)" -ge "$1" ]; }
# True when a new screenshot shows the game at least $1 pixels and none of weston's
# wallpaper (the game fullscreen); $2 = "some" wants the wallpaper instead (in a window).
shows_fullscreen() {
  shows_game "$1" || return 1
  local wall
  wall=$(count_colour 138,132,129)
  if [ "$2" = none ]; then [ "$wall" -eq 0 ]; else [ "$wall" -gt 10000 ]; fi
}
# The size ("WIDTHxHEIGHT") of the newest screenshot the game saved with F12, or nothing.
newest_picture() {
  local f
  f=$(find "$work/pictures" -name 'zephorandule-*.png' 2>/dev/null | sort | tail -n 1)
  [ -n "$f" ] && identify -format '%wx%h' "$f" 2>/dev/null
}
pictures_count() { find "$work/pictures" -name 'zephorandule-*.png' 2>/dev/null | wc -l; }
# Presses F12 and waits for a new picture of size $1 ($2 names the moment).
expect_f12() {
  local before
  before=$(pictures_count)
  sleep 1.1  # the pictures are named by the second
  xdotool key F12
  if retry 30 0.1 test "$(pictures_count)" -gt "$before" && [ "$(newest_picture)" = "$1" ]; then
    echo "ok: F12 reached the game $2: a $1 picture"
  else
    fail "F12 $2: pictures $(pictures_count) (were $before), newest '$(newest_picture)' (want $1)"
  fi
}
# Waits for the game to end (at most 20 s); sets status (empty when it did not end).
await_end() {
  local deadline=$((SECONDS + 20))
  status=""
  if retry 200 0.1 app_ended; then
    wait "$app_pid"
    status=$?
    app_pid=""
  fi
}

start_xvfb
start_weston

# --- 1. the window shows the picture (no GPU here: the renderer over Mesa's CPU OpenGL) ---
write_launcher
start_wayland_game 90 "$work/config"
if retry 50 0.2 shows_game 300; then
  keep_shot "$keep/title.png"
  echo "ok: the title shows in weston's output ($(game_pixels) pixels of its colours; $keep/title.png)"
else
  die "the game's window never showed the title (game pixels $(game_pixels)): $(head -c 300 "$app_err")"
fi
game=$(app_process)

# --- 2. keys and the pointer reach it ---
# The X pointer leaves weston's window and comes back over its panel (off the game's window):
# weston's X window has the keyboard, the game's window weston's keyboard focus.
xdotool mousemove $((OX + 1100)) $((OY + 900))
sleep 0.3
xdotool mousemove $((OX + 512)) $((OY + 10))
sleep 0.3
expect_f12 720x400 "at the title"
# The middle of the output is inside the game's window wherever weston placed it.
for i in $(seq 12); do
  xdotool mousemove $((OX + 480 + i * 5)) $((OY + 380 + (i % 4) * 6))
  sleep 0.15
done
if retry 30 0.2 shows_game 20000; then
  keep_shot "$keep/board.png"
  echo "ok: the pointer started a game: the board shows ($keep/board.png)"
else
  fail "no board after moving the pointer over the window (game pixels $(game_pixels))"
fi
expect_f12 640x480 "on the board"
xdotool key F11
if retry 30 0.2 shows_fullscreen 20000 none; then
  keep_shot "$keep/fullscreen.png"
  echo "ok: F11: the game fills weston's output, no wallpaper left ($keep/fullscreen.png)"
else
  fail "F11: wallpaper pixels $(count_colour 138,132,129), game pixels $(game_pixels)"
fi
xdotool key F11
if retry 30 0.2 shows_fullscreen 20000 some; then
  echo "ok: F11 again: a window on weston's desktop"
else
  fail "F11 again: wallpaper pixels $(count_colour 138,132,129), game pixels $(game_pixels)"
fi
xdotool key Escape
await_end
if [ "$status" = 0 ]; then
  echo "ok: Esc handed over to the launcher, status 0"
  expect_launcher_record "$game"
else
  fail "Esc: status '${status:-still running}' (want 0): $(head -c 300 "$app_err")"
fi

# --- 3. the compositor killed while the game plays: status 3, one line, no settings ---
start_wayland_game 60 "$work/config-killed"
retry 50 0.2 shows_game 300 || die "the second game never showed: $(head -c 300 "$app_err")"
sleep 0.5
kill -KILL "$weston_pid"
wait "$weston_pid" 2>/dev/null
weston_pid=""
await_end
lines=$(wc -l <"$app_err")
if [ "$status" = 3 ] && [ "$lines" -eq 1 ] && grep -q 'Wayland display' "$app_err"; then
  echo "ok: weston killed: status 3: $(cat "$app_err")"
else
  fail "weston killed: status '${status:-still running}' (want 3), $lines stderr lines (want 1): $(head -c 600 "$app_err")"
fi
if [ -e "$work/config-killed/zephorandule/settings.ini" ]; then
  fail "weston killed: the settings were written as if the window had been closed"
fi

# --- 4. a stopped compositor: the start gives up with status 2 and one line ---
start_weston
kill -STOP "$weston_pid"
started=$SECONDS
start_wayland_game 30 "$work/config-stopped"
await_end
lines=$(wc -l <"$app_err")
if [ "$status" = 2 ] && [ "$lines" -eq 1 ] && grep -q 'does not answer' "$app_err"; then
  echo "ok: weston stopped: status 2 after $((SECONDS - started)) s: $(cat "$app_err")"
else
  fail "weston stopped: status '${status:-still running}' (want 2) after $((SECONDS - started)) s, $lines stderr lines (want 1): $(head -c 600 "$app_err")"
fi
finish
