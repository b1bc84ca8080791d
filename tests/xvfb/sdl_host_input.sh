#!/usr/bin/env bash
# Real-window check of the SDL host under Xvfb: picture, pointer mapping, buttons, keys, warp, exit.
# Usage: sdl_host_input.sh <zephorandule exe (unused)> <build dir>. Exit 77 when tools are missing.
set -u

build=${2:?usage: $0 <exe> <build dir>}
probe="$build/tests/sdl_host_probe"
shots="$build/xvfb_shots"
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo import convert timeout
need_built "$probe"
mkdir -p "$shots"
make_work sdl_host_input

# --- without a display: one line on stderr, status 2, no crash ---
err="$work/no_display.err"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$probe" >/dev/null 2>"$err"
rc=$?
lines=$(wc -l <"$err")
if [ "$rc" -ne 2 ] || [ "$lines" -ne 1 ] || grep -qE 'Segmentation|Sanitizer|runtime error' "$err"; then
  fail "no display: status $rc, $lines stderr lines: $(cat "$err")"
else
  echo "ok: no display -> status 2: $(cat "$err")"
fi

# --- a private X server, the probe and its window ---
start_xvfb
export ZEPHORANDULE_TIMING_LOG="$work/timing"
start_app probe 50 "$probe"
unset ZEPHORANDULE_TIMING_LOG
log=$app_out  # the probe's event lines
find_window

# Waits up to 5 s for a log line matching the extended regex $1 (anchored); never past the
# deadline, so that the script ends within a minute whatever fails.
wait_line() { retry 50 0.1 grep -qE "^$1\$" "$log"; }
expect_line() {
  if wait_line "$1"; then echo "ok: $2"; else fail "$2 (no line /$1/)"; fi
}
wait_line ready || fail "probe never became ready"

# Screen position of logical (lx, ly) in the window's 4:3 viewport (whole scale, centred).
viewport() {
  read_geometry
  scale=$((WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480))
  [ "$scale" -ge 1 ] || scale=1
  vx=$((X + (WIDTH - 640 * scale) / 2))
  vy=$((Y + (HEIGHT - 480 * scale) / 2))
}
screen_x() { echo $((vx + $1 * scale)); }
screen_y() { echo $((vy + $1 * scale)); }
viewport

# Takes a screenshot and keeps a copy in the build dir as xvfb_shots/sdl_host_$1.png.
shoot_as() {
  shoot
  keep_shot "$shots/sdl_host_$1.png"
}
# Checks the screen pixel at ($1, $2) of the last screenshot is r,g,b = $3; $4 names it.
expect_pixel() {
  local p="p{$1,$2}" got
  got=$(convert "$shot" -format "%[fx:round(255*$p.r)],%[fx:round(255*$p.g)],%[fx:round(255*$p.b)]" \
        info: 2>/dev/null)
  if [ "$got" = "$3" ]; then echo "ok: $4 is $got"; else fail "$4 is '$got', want $3"; fi
}

# --- the picture: left half 0x0000AA, right half 0xAAAAAA, centred at 1x ---
shoot_as start
expect_pixel "$(screen_x 160)" "$(screen_y 240)" 0,0,170 "left half"
expect_pixel "$(screen_x 480)" "$(screen_y 240)" 170,170,170 "right half"
expect_pixel "$(screen_x 0)" "$(screen_y 0)" 0,0,170 "top left corner of the viewport"
expect_pixel "$(screen_x 639)" "$(screen_y 479)" 170,170,170 "bottom right corner of the viewport"

# --- the raw pointer events of the whole screen, which only the captured pointer reads, are
# given back to the server (what the server holds, asked at the start) ---
if retry 50 0.1 grep -q '^raw-events' "$work/timing"; then
  raw=$(grep -m 1 '^raw-events' "$work/timing")
  if [ "$raw" = "raw-events none" ]; then echo "ok: $raw"; else fail "the root window still has: $raw"; fi
else
  fail "no raw-events line in the timing log: $(head -c 300 "$work/timing")"
fi

# --- pointer and buttons ---
xdotool mousemove "$(screen_x 64)" "$(screen_y 48)"
expect_line "move 64 48" "pointer at logical 64,48"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
expect_line "move (31[89]|32[0-2]) (23[89]|24[0-2])" "pointer at the window centre is about 320,240"
xdotool click 1
expect_line "button 0 down" "left button down"
expect_line "button 0 up" "left button up"
xdotool click 3
expect_line "button 1 down" "right button down"
expect_line "button 1 up" "right button up"
xdotool click 2  # the middle button is not delivered
# A drag out of the window reports positions beyond its edges: clamped to the top right corner.
xdotool mousedown 1 mousemove $((X + WIDTH + 200)) $((Y - 50))
expect_line "move 639 0" "pointer dragged beyond the window is clamped"
xdotool mouseup 1 mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
expect_line "move (31[89]|32[0-2]) (23[89]|24[0-2])" "pointer back at the centre"

# --- keys (F12, the screenshot, is the window's own and never delivered) ---
xdotool key Up F1 F12 Return KP_Enter BackSpace Tab a shift+a space
expect_line "key 32 0" "keys typed"

# --- warp: the pointer goes to logical 100,100 and its own motion is not reported ---
xdotool key w
expect_line "warp 100 100" "warp requested"
sleep 0.3
read_pointer
if [ "$mouse_X" = "$(screen_x 100)" ] && [ "$mouse_Y" = "$(screen_y 100)" ]; then
  echo "ok: warped to $mouse_X,$mouse_Y"
else
  fail "warp put the pointer at $mouse_X,$mouse_Y, not $(screen_x 100),$(screen_y 100)"
fi
after_warp=$(sed -n '/^warp 100 100$/,$p' "$log")
if grep -E '^move' <<<"$after_warp" | grep -vqx 'move 100 100'; then
  fail "the warp's own motion moved the logical pointer: $(tr '\n' ';' <<<"$after_warp")"
fi

# --- resize: the kept frame is redrawn letterboxed, the pointer maps through the new viewport ---
timeout 5 xdotool windowsize --sync "$wid" 1000 600 || fail "window not resized"
viewport
echo "ok: window now ${WIDTH}x$HEIGHT, viewport at $vx,$vy scale $scale"
sleep 0.3
shoot_as resized
expect_pixel "$(screen_x 160)" "$(screen_y 240)" 0,0,170 "left half after resize"
expect_pixel "$(screen_x 480)" "$(screen_y 240)" 170,170,170 "right half after resize"
expect_pixel $((vx - 10)) "$(screen_y 240)" 0,0,0 "left bar"
expect_pixel "$(screen_x 320)" $((vy - 10)) 0,0,0 "top bar"
xdotool mousemove "$(screen_x 500)" "$(screen_y 400)"
expect_line "move 500 400" "pointer maps through the letterboxed viewport"

# --- a 720x400 frame fills the same 4:3 viewport ---
xdotool key t
expect_line "text frame" "text frame presented"
sleep 0.3
shoot_as text
expect_pixel "$(screen_x 2)" "$(screen_y 2)" 170,0,0 "text frame top left"
expect_pixel "$(screen_x 318)" "$(screen_y 477)" 170,0,0 "text frame left half"
expect_pixel "$(screen_x 322)" "$(screen_y 2)" 0,170,0 "text frame right half"
expect_pixel "$(screen_x 637)" "$(screen_y 477)" 0,170,0 "text frame bottom right"
expect_pixel $((vx - 2)) "$(screen_y 240)" 0,0,0 "left bar with a text frame"

# --- idle: the probe waits for input without using the processor (reported, not judged) ---
pid=$(app_process)
if [ -n "$pid" ] && [ -r "/proc/$pid/stat" ]; then
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  t0=$(ticks)
  sleep 2
  t1=$(ticks)
  echo "info: idle CPU over 2 s: $((t1 - t0)) ticks of $(getconf CLK_TCK)/s"
fi

# --- fullscreen toggles are never delivered; Esc ends the probe with status 0 ---
xdotool key F11
sleep 0.2
xdotool key F11 alt+Return
sleep 0.2
xdotool key alt+Return Escape
expect_line "esc" "Esc delivered"
expect_app_exit

keys=$(grep -E '^key ' "$log" | tr '\n' ';')
want="key 0 72;key 0 59;key 13 28;key 13 28;key 8 14;key 9 15;"
want+="key 97 0;key 65 0;key 32 0;key 119 0;key 116 0;key 27 1;"
if [ "$keys" = "$want" ]; then
  echo "ok: exact key sequence"
else
  fail "keys were '$keys', want '$want'"
fi
grep -qE '^button 2' "$log" && fail "middle button delivered"
expect_quiet_stderr

if [ "$failures" -ne 0 ]; then
  echo "--- probe log ---"
  cat "$log"
fi
finish
