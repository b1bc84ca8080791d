#!/usr/bin/env bash
# Real-window checks of the player's options under Xvfb: --scale's window size, fit scaling's
# picture, the CRT look beside the plain one at known pixels, the F12 screenshot's file and
# pixels, the captured pointer, the pointer where warps are refused, and the settings file
# remembered between two runs of the game (and a damaged one ignored).
# Usage: window_options.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks retry runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
probe="$build/tests/sdl_host_probe"
shots="$build/xvfb_shots"
deadline=100
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool xwininfo import convert timeout
need_built "$exe" "$probe"
mkdir -p "$shots"
make_work window_options
start_xvfb

# Starts the probe with arguments $@ and waits for its window and its first picture.
log=""
start_probe() {
  start_app probe 40 "$probe" "$@"
  log=$app_out
  find_window
  retry 50 0.1 grep -qx ready "$log" || die "the probe ($*) never became ready"
  sleep 0.3
}
# Ends the probe with Esc (the pointer over its window, where keys go).
end_probe() {
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Escape
  expect_app_exit
}
wait_line() { retry 50 0.1 grep -qE "^$1\$" "$log"; }
expect_line() {
  if wait_line "$1"; then echo "ok: $2"; else fail "$2 (no line /$1/ in: $(tr '\n' ';' <"$log"))"; fi
}
# The pixel at screen ($1, $2) of the last screenshot as r,g,b.
pixel() { convert "$shot" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.g)],%[fx:round(255*p{$1,$2}.b)]" info:; }
# Checks the screen pixel ($1, $2) is $3; $4 names it.
expect_pixel() {
  local got
  got=$(pixel "$1" "$2")
  if [ "$got" = "$3" ]; then echo "ok: $4 is $got"; else fail "$4 is '$got', want $3"; fi
}
expect_size() {
  read_geometry
  if [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]; then
    echo "ok: $3: the window is ${WIDTH}x$HEIGHT"
  else
    fail "$3: the window is ${WIDTH}x$HEIGHT, not $1x$2"
  fi
}

# --- --scale 2: a 1280x960 window, each picture pixel 2x2; plain, then with the CRT look ---
# The probe's picture: left half 0x0000AA, right half 0xAAAAAA. The CRT look keeps the bright
# rows, darkens every other row to c/2 + c/4, and lights the last blue column from the grey.
start_probe --scale 2
expect_size 1280 960 "--scale 2"
shoot
keep_shot "$shots/options_plain_2x.png"
expect_pixel $((X + 320)) $((Y + 400)) 0,0,170 "plain: inside the blue"
expect_pixel $((X + 320)) $((Y + 401)) 0,0,170 "plain: the row below"
expect_pixel $((X + 639)) $((Y + 400)) 0,0,170 "plain: the last blue column"
expect_pixel $((X + 640)) $((Y + 400)) 170,170,170 "plain: the first grey column"
end_probe

start_probe --scale 2 --crt
expect_size 1280 960 "--scale 2 --crt: the same window"
shoot
keep_shot "$shots/options_crt_2x.png"
expect_pixel $((X + 320)) $((Y + 400)) 0,0,170 "CRT: inside the blue, a bright row"
expect_pixel $((X + 320)) $((Y + 401)) 0,0,127 "CRT: inside the blue, a scanline"
expect_pixel $((X + 960)) $((Y + 401)) 127,127,127 "CRT: inside the grey, a scanline"
expect_pixel $((X + 639)) $((Y + 400)) 31,31,170 "CRT: the last blue column, lit by the grey"
expect_pixel $((X + 640)) $((Y + 400)) 170,170,170 "CRT: the first grey column"

# --- F12: the picture as the game drew it, not as the CRT look shows it ---
xdotool mousemove $((X + 200)) $((Y + 200)) key F12
saved=""
screenshot_saved() {
  saved=$(find "$work/pictures" -name 'zephorandule-*.png' 2>/dev/null | head -n 1)
  [ -n "$saved" ]
}
if retry 50 0.1 screenshot_saved; then
  echo "ok: F12 saved $(basename "$saved")"
  [[ $(basename "$saved") =~ ^zephorandule-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "the name $(basename "$saved") is not timestamped"
  size=$(convert "$saved" -format '%wx%h' info:)
  [ "$size" = 640x480 ] || fail "the screenshot is $size, not 640x480"
  # Every pixel the game's own: 0000AA left of x 320, AAAAAA from it on, the same on every row.
  colours=$(convert "$saved" -crop 320x480+0+0 +repage -unique-colors -depth 8 txt:- | grep -oc '#0000AA')
  others=$(convert "$saved" -unique-colors -depth 8 txt:- | grep -c '^[0-9]')
  if [ "$colours" = 1 ] && [ "$others" = 2 ] && [ "$(convert "$saved" -format '%[pixel:p{320,1}]' info:)" = "srgb(170,170,170)" ]; then
    echo "ok: the screenshot holds the picture's two colours only, no scanline, no glow"
  else
    fail "the screenshot's colours: $(convert "$saved" -unique-colors -depth 8 txt:- | tail -n +2 | tr '\n' ';')"
  fi
else
  fail "F12 saved nothing in $work/pictures"
fi
title=$(xdotool getwindowname "$wid")
if [[ $title == "ZEPHORANDULE - screenshot saved as $work/pictures/zephorandule-"*.png ]]; then
  echo "ok: the title says where: $title"
else
  fail "the title after F12 is '$title'"
fi
title_back() { [ "$(xdotool getwindowname "$wid")" = ZEPHORANDULE ]; }
if retry 60 0.1 title_back; then echo "ok: the title comes back"; else fail "the title stays '$(xdotool getwindowname "$wid")'"; fi
grep -q '^key 0 134' "$log" && fail "F12 reached the program"
end_probe

# --- the same look through the renderer (the path taken with a GPU), here SDL's software one ---
# The renderer's GL libraries keep blocks until exit that no suppression by module covers, so
# this one run does without leak checking (the surface path above keeps it).
export ZEPHORANDULE_PRESENT=renderer ASAN_OPTIONS=detect_leaks=0
start_probe --scale 2 --crt
unset ZEPHORANDULE_PRESENT ASAN_OPTIONS
shoot
expect_pixel $((X + 320)) $((Y + 400)) 0,0,170 "CRT, renderer: a bright row"
expect_pixel $((X + 320)) $((Y + 401)) 0,0,127 "CRT, renderer: a scanline"
expect_pixel $((X + 639)) $((Y + 400)) 31,31,170 "CRT, renderer: the glow"
expect_pixel $((X + 640)) $((Y + 401)) 127,127,127 "CRT, renderer: the grey's scanline"
end_probe

# --- fit: the largest 4:3 picture in a 1000x600 window, 800x600 from x 100, no bars above ---
start_probe --fit
timeout 5 xdotool windowsize --sync "$wid" 1000 600 || fail "window not resized"
sleep 0.3
read_geometry
shoot
keep_shot "$shots/options_fit.png"
expect_pixel $((X + 99)) $((Y + 300)) 0,0,0 "fit: the left bar"
expect_pixel $((X + 100)) $((Y + 0)) 0,0,170 "fit: the picture's top left corner"
expect_pixel $((X + 499)) $((Y + 599)) 0,0,170 "fit: the last blue column, bottom row"
expect_pixel $((X + 500)) $((Y + 599)) 170,170,170 "fit: the first grey column"
expect_pixel $((X + 899)) $((Y + 300)) 170,170,170 "fit: the picture's right edge"
expect_pixel $((X + 900)) $((Y + 300)) 0,0,0 "fit: the right bar"
# The pointer maps through the fitted picture: window 100 + 1.25 * 400 = 600 is logical 400.
xdotool mousemove $((X + 600)) $((Y + 300))
expect_line "move 400 240" "fit: the pointer maps through the picture"
end_probe

# --- captured: the game's pointer moves by relative motion from where it was put (SDL reads the
# raw motion selected on the root window, which stays selected) ---
export ZEPHORANDULE_TIMING_LOG="$work/capture.timing"
start_probe --capture
unset ZEPHORANDULE_TIMING_LOG
raw=$(grep -m 1 '^raw-events' "$work/capture.timing")
case $raw in
  "raw-events motion"*) echo "ok: captured: $raw" ;;
  *) fail "captured: the root window's raw motion is not selected: '$raw'" ;;
esac
xdotool mousemove $((X + 300)) $((Y + 200)) key w
expect_line "warp 100 100" "captured: a warp"
xdotool mousemove_relative -- 10 5
expect_line "move 110 105" "captured: moved by the relative motion from the warp's place"
xdotool mousemove_relative -- -40 -20
expect_line "move 70 85" "captured: and back"
end_probe

# --- warps refused: the game's pointer follows the real one's motion from where it was put,
# until the real pointer leaves the window and comes back ---
export ZEPHORANDULE_REFUSE_WARPS=1
start_probe
unset ZEPHORANDULE_REFUSE_WARPS
xdotool mousemove $((X + 300)) $((Y + 200))
expect_line "move 300 200" "refused: the pointer over the window"
xdotool key w
expect_line "warp 100 100" "refused: a warp asked for"
sleep 0.3
read_pointer
if [ "$mouse_X" = $((X + 300)) ] && [ "$mouse_Y" = $((Y + 200)) ]; then
  echo "ok: refused: the real pointer stayed at 300,200"
else
  fail "refused: the real pointer went to $mouse_X,$mouse_Y"
fi
xdotool mousemove $((X + 310)) $((Y + 205))
expect_line "move 110 105" "refused: the game's pointer moved with the real one from 100,100"
xdotool mousemove $((X + 700)) $((Y + 205))
sleep 0.2
xdotool mousemove $((X + 50)) $((Y + 60))
expect_line "move 50 60" "refused: out of the window and back: the real pointer as it is"
end_probe
expect_quiet_stderr

# --- the settings remembered: --scale 2 --crt, then the same window with no options ---
write_launcher
start_app game 30 "$exe" --scale 2 --crt
find_window
expect_size 1280 960 "the game with --scale 2"
xdotool mousemove $((X + 100)) $((Y + 100)) key Escape
expect_app_exit
settings="$work/config/zephorandule/settings.ini"
if [ -f "$settings" ] && grep -qx 'window = 1280x960' "$settings" && grep -qx 'crt = true' "$settings" &&
   grep -qx 'fullscreen = false' "$settings"; then
  echo "ok: the settings remembered: $(grep -v '^#' "$settings" | tr '\n' ';')"
else
  fail "the settings file: $(tr '\n' ';' <"$settings" 2>/dev/null)"
fi
start_app game 30 "$exe"
find_window
expect_size 1280 960 "the game again, no options: the size remembered"
xdotool mousemove $((X + 100)) $((Y + 100)) key Escape
expect_app_exit
expect_quiet_stderr

# --- a damaged settings file: one line, ignored, the default window ---
printf 'scale = 2\ncrt = maybe\n' >"$settings"
start_app game 30 "$exe"
find_window
expect_size 640 480 "a damaged settings file: the default window"
xdotool mousemove $((X + 100)) $((Y + 100)) key Escape
expect_app_exit
if [ "$(wc -l <"$app_err")" = 1 ] && grep -q "ignoring the settings: $settings: line 2" "$app_err"; then
  echo "ok: the damaged file reported in one line: $(cat "$app_err")"
else
  fail "the damaged file's report: $(cat "$app_err")"
fi

# --- a settings file with a byte order mark, asking for more than the screen: cut to it ---
printf '\xef\xbb\xbfwindow = 16384x16384\n' >"$settings"
start_app game 30 "$exe"
find_window
if [ "$WIDTH" -le 1280 ] && [ "$HEIGHT" -le 1024 ] && [ "$WIDTH" -ge 640 ]; then
  echo "ok: a remembered 16384x16384 window cut to the screen: ${WIDTH}x$HEIGHT"
else
  fail "a remembered 16384x16384 window is ${WIDTH}x$HEIGHT on a 1280x1024 screen"
fi
xdotool mousemove $((X + 100)) $((Y + 100)) key Escape
expect_app_exit
expect_quiet_stderr

# --- a pipe as the settings file: never waited on, ignored with one line ---
rm -f "$settings" && mkfifo "$settings"
start_app game 30 "$exe"
find_window
expect_size 640 480 "a pipe as the settings file: the default window"
xdotool mousemove $((X + 100)) $((Y + 100)) key Escape
expect_app_exit
if [ "$(wc -l <"$app_err")" = 1 ] && grep -q "ignoring the settings: $settings: not a regular file" "$app_err"; then
  echo "ok: the pipe reported in one line: $(cat "$app_err")"
else
  fail "the pipe as settings: $(cat "$app_err")"
fi
if [ -f "$settings" ] && [ ! -p "$settings" ]; then echo "ok: closing wrote the settings as a file"; else
  fail "closing left the settings as $(ls -l "$settings" 2>&1)"; fi

# --- a file size limit: F12 and the settings on closing fail with a line each, leave nothing ---
rm -f "$work/menu" "$settings"
rm -rf "$work/pictures" && mkdir -p "$work/pictures"
app_file_limit=0 start_app game 30 "$exe"
find_window
xdotool mousemove $((X + 200)) $((Y + 200)) key F12
retry 50 0.1 grep -q "no screenshot" "$app_err" || fail "F12 under a file size limit said nothing"
[ -n "$(app_process)" ] || fail "F12 under a file size limit ended the game"
xdotool key Escape
sleep 1.5
xdotool key k
expect_app_exit_status() {
  local deadline=$((SECONDS + 6))
  status=""
  retry 50 0.1 app_ended && { wait "$app_pid"; status=$?; app_pid=""; }
  sleep 0.3  # the last lines through the pipe
}
expect_app_exit_status
if [ "$status" = 1 ] && [ "$(wc -l <"$app_err")" = 2 ] &&
   grep -q "no screenshot: .*File too large" "$app_err" &&
   grep -q "cannot remember the settings: .*File too large" "$app_err"; then
  echo "ok: under a file size limit: status 1 (no \"menu\"), $(tr '\n' ';' <"$app_err")"
else
  fail "under a file size limit: status ${status:-still running}: $(cat "$app_err")"
fi
[ -z "$(ls -A "$work/pictures")" ] || fail "F12 under a file size limit left $(ls -A "$work/pictures")"
[ -z "$(ls -A "$work/config/zephorandule")" ] || fail "closing under a file size limit left $(ls -A "$work/config/zephorandule")"
finish
