# Shared helpers of the real-window checks under Xvfb, sourced by every tests/xvfb/*.sh.
#
# A script sets `set -u`, sources this file, then typically calls, in order:
#   need_tools, need_built, make_work, start_xvfb, [write_launcher], start_app, find_window
#   (start_game_window does those last four for the game),
#   ... its own checks with fail / die / shoot / wait_shot ..., expect_app_exit, finish.
# Variables shared with the scripts:
#   work            this run's own temporary directory; removed at exit
#   shot            the last screenshot, "$work/shot.png"
#   xvfb_pid        the private X server; killed at exit
#   app_pid         the `timeout` wrapping the program under test (the program is its only
#                   child); killed at exit unless the program has already been waited for
#   app_name        "game", "probe", ...: how messages name the program
#   app_out/app_err the program's stdout and stderr, in $work
#   wid X Y WIDTH HEIGHT   the program's window and its place on the screen, in screen pixels
#   deadline        seconds into the script after which the waits give up (default 50)
#   failures        how many checks failed so far
#   failed_shot     when set, die copies the last screenshot there
#   reader          the board reader, for colours / all_colour / pixel_is / summary
#   exe, game       the game to start with start_game_window, and then its process id
#   app_config      the XDG_CONFIG_HOME the program gets (default "$work/config"), so that no
#                   test reads or writes the player's own settings; pictures (F12) go to
#                   "$work/pictures"
#   app_file_limit  when set, the program runs under `ulimit -f $app_file_limit` (KB): a file
#                   size limit for it alone, not for the script's own screenshots
#   wm_pid          the window manager, when start_wm started one; killed at exit

# shellcheck source=display.bash
. "$(dirname "${BASH_SOURCE[0]}")/display.bash"

failures=0
deadline=${deadline:-50}
work=""
shot=""
xvfb_pid=""
wm_pid=""
app_pid=""
app_name="program"
app_out=""
app_err=""

# --- outcome ---

# Records one failed check and goes on.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Ends the script at once, for a failure that what follows depends on; shows the program's
# stderr and keeps the last screenshot in $failed_shot when that is set.
die() {
  fail "$*"
  if [ -n "${failed_shot:-}" ] && [ -n "$shot" ] && [ -f "$shot" ]; then
    cp "$shot" "$failed_shot" && echo "last screenshot: $failed_shot"
  fi
  if [ -n "$app_err" ] && [ -s "$app_err" ]; then
    echo "--- $app_name stderr ---"
    head -c 2000 "$app_err"
  fi
  exit 1
}
# Ends the script: status 1 when any check failed, else prints PASS and the time taken.
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "PASS ($SECONDS s)"
  exit 0
}
# True once the script has run $deadline seconds or more.
over_time() { [ "$SECONDS" -ge "$deadline" ]; }
# Runs "${@:3}" until it holds: at most $1 tries, $2 seconds apart, none after the deadline
# but the first. True when it held.
retry() {
  local tries=$1 pause=$2 i
  shift 2
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    over_time && return 1
    sleep "$pause"
  done
  return 1
}

# --- set-up ---

# Exits 77 (skipped) when any of the commands $@ is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}
# Exits 1 when any of the files $@ is not an executable (not built).
need_built() {
  local f
  for f in "$@"; do
    if [ ! -x "$f" ]; then
      echo "FAIL: $f is not built"
      exit 1
    fi
  done
}
# Makes this run's own $work directory, named after $1, and sets the clean-up at exit.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/zp_$1.XXXXXX") || { echo "FAIL: no temporary directory"; exit 1; }
  shot="$work/shot.png"
  trap cleanup EXIT
}
# At exit: ends the program, the window manager and the X server, then removes $work.
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
}
# Starts a private 1280x1024 X server and exports its DISPLAY. The server picks a free display
# number itself and writes it to fd 3 once it accepts clients, so copies running at the same
# time never meet on one display.
start_xvfb() {
  start_private_xvfb "$work" || die "no Xvfb display could be started"
  echo "ok: Xvfb on $DISPLAY"
}
# Starts openbox on the display, with its own configuration and cache folders in $work, and
# waits until it manages windows (it has set _NET_SUPPORTING_WM_CHECK); dies when it does not.
start_wm() {
  mkdir -p "$work/wm"
  XDG_CONFIG_HOME="$work/wm" XDG_CACHE_HOME="$work/wm" XDG_DATA_HOME="$work/wm" \
    openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  retry 50 0.1 wm_running || die "openbox does not start: $(head -c 500 "$work/wm.log")"
  echo "ok: openbox manages the display"
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Writes the test launcher "menu" into $work: it records "ica=<BIOS_ICA> pid=<its process>"
# in $work/record and exits 0. The game hands over to it on Esc.
write_launcher() {
  cat >"$work/menu" <<EOF
#!/bin/sh
echo "ica=\$BIOS_ICA pid=\$\$" >"$work/record"
exit 0
EOF
  chmod +x "$work/menu"
}
# LeakSanitizer's suppressions for what libraries reached from SDL's start-up keep until exit
# (tests/sanitizer/lsan.supp); a leak of ours is still reported and fails the run.
lsan_options="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/../sanitizer" && pwd)/lsan.supp"
lsan_options+=":print_suppressions=0"
# Starts program $3 (arguments ${@:4}) in the background in $work, on the X display, killed
# after $2 seconds; $1 names it in messages. Output goes to $app_out and $app_err.
start_app() {
  app_name=$1
  local seconds=$2 prog=$3
  shift 3
  case $prog in /*) ;; *) prog="$PWD/$prog" ;; esac
  app_out="$work/$app_name.out" app_err="$work/$app_name.err"
  local err_to=$app_err
  [ -z "${app_file_limit:-}" ] || err_to=/dev/stderr
  # Under a file size limit stderr goes through a pipe (a cat started before the limit), so
  # that the program's lines are not cut by the limit themselves.
  (cd "$work" && { [ -z "${app_file_limit:-}" ] || { exec 2> >(exec cat >"$app_err") && ulimit -f "$app_file_limit"; }; } &&
     exec env LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$lsan_options" \
     XDG_CONFIG_HOME="${app_config:-$work/config}" XDG_PICTURES_DIR="$work/pictures" \
     SDL_VIDEODRIVER=x11 timeout "$seconds" "$prog" "$@" >"$app_out" 2>"$err_to") &
  app_pid=$!
}
# The process id of the program itself (the only child of its `timeout`), or nothing.
app_process() { pgrep -P "$app_pid" | head -n 1; }

# --- the window and the pointer ---

# Waits up to 10 s for the window titled ZEPHORANDULE; sets wid and its geometry, or dies.
find_window() {
  wid=$(timeout 10 xdotool search --sync --name '^ZEPHORANDULE$' | head -n 1)
  [ -n "$wid" ] || die "no ZEPHORANDULE window"
  read_geometry
  echo "ok: window $wid at $X,$Y size ${WIDTH}x$HEIGHT"
}
# Sets X Y WIDTH HEIGHT (screen pixels) from the window $wid as it is now: the client area's
# place on the screen (xwininfo's, which is right under a window manager's frame too).
read_geometry() {
  eval "$(xwininfo -id "$wid" | awk '
    /Absolute upper-left X:/ { print "X=" $4 }
    /Absolute upper-left Y:/ { print "Y=" $4 }
    /^ *Width:/ { print "WIDTH=" $2 }
    /^ *Height:/ { print "HEIGHT=" $2 }')"
}
# Starts a private X server, the launcher and the game $exe in the launcher's directory, killed
# after $1 seconds; waits for its 640x480 window (at 1x) or dies. Sets game to its process id.
start_game_window() {
  start_xvfb
  write_launcher
  start_app game "$1" "${exe:?start_game_window needs exe}"
  find_window
  if [ "$WIDTH" != 640 ] || [ "$HEIGHT" != 480 ]; then
    die "window is ${WIDTH}x$HEIGHT, not 640x480"
  fi
  game=$(app_process)
  [ -n "$game" ] || die "the game's window is there but its process is not"
}
# Sets mouse_X, mouse_Y: where the real pointer is on the screen; true when both were read
# (both are empty when not).
mouse_X="" mouse_Y=""
read_pointer() {
  mouse_X="" mouse_Y=""
  eval "$(xdotool getmouselocation --shell | sed 's/^/mouse_/')"
  [ -n "$mouse_X" ] && [ -n "$mouse_Y" ]
}
# Moves the pointer to logical ($1, $2) of a window shown at 1x; remembers it in pointer_x/_y.
pointer_x=0 pointer_y=0
move_to() {
  pointer_x=$1 pointer_y=$2
  xdotool mousemove $((X + $1)) $((Y + $2))
}
# Moves from where move_to last put the pointer to logical ($1, $2) in $3 steps, a short pause
# each.
glide_to() {
  local x0=$pointer_x y0=$pointer_y n=$3 i
  for i in $(seq "$n"); do
    move_to $((x0 + ($1 - x0) * i / n)) $((y0 + ($2 - y0) * i / n))
    sleep 0.04
  done
}

# --- screenshots ---

# Takes a screenshot of the whole screen into $shot.
shoot() { import -window root "$shot" 2>/dev/null; }
# Takes a screenshot, then runs "$@" on it.
shoot_then() { shoot && "$@"; }
# Repeats a screenshot and the check "$@" on it until the check holds, about 5 s at the most
# (never past the deadline). The caller says what failed.
wait_shot() { retry 25 0.2 shoot_then "$@"; }
# Keeps a copy of the last screenshot as $1 (replaced whole, even by a copy running alongside).
keep_shot() { cp "$shot" "$1.$$" && mv -f "$1.$$" "$1"; }

# With the board reader, over the last screenshot of a window shown at 1x, in logical pixels:
# "colour C N" lines of the rectangle $1..$4 (corners included), on one line.
colours() { "${reader:?colours needs reader}" "$shot" "$X" "$Y" "$@" | tr '\n' ' '; }
# True when the rectangle $2..$5 is all colour $1.
all_colour() {
  local c=$1
  shift
  [ "$(colours "$@")" = "colour $c $((($3 - $1 + 1) * ($4 - $2 + 1))) " ]
}
# True when pixel ($2, $3) is colour $1.
pixel_is() { all_colour "$1" "$2" "$3" "$2" "$3"; }
# The reader's whole summary: board, holes, pieces, others.
summary() { "${reader:?summary needs reader}" "$shot" "$X" "$Y"; }
# True when the white cross bars, 15 pixels each, are centred on ($1, $2).
cross_at() {
  all_colour 15 $(($1 - 7)) "$2" $(($1 + 7)) "$2" && all_colour 15 "$1" $(($2 - 7)) "$1" $(($2 + 7))
}
# Moves the pointer about the middle of the picture, screenshot after screenshot, until the
# board shows (the first moves may fall into the title's one-second pause); sets board to its
# colour 1..6, or to nothing when it never showed.
wake_board() {
  local i
  for ((i = 1; i <= 30; i++)); do
    move_to $((300 + (i % 4) * 9)) $((230 + (i % 3) * 7))
    sleep 0.15
    shoot
    read -r _ board _ _ <<<"$(summary | head -n 1)"
    [[ $board =~ ^[1-6]$ ]] && return 0
    over_time && break
  done
  board=""
  return 1
}

# --- the end ---

# True once the program has ended.
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# Checks the program ends with status 0 within about 5 s (whatever the deadline); sets status
# to its status, or to nothing when it is still running.
expect_app_exit() {
  local deadline=$((SECONDS + 6))  # shadows the script's deadline for this wait only
  status=""
  if retry 50 0.1 app_ended; then
    wait "$app_pid"
    status=$?
    app_pid=""
  fi
  if [ "$status" = 0 ]; then
    echo "ok: the $app_name ended, status 0"
  else
    fail "$app_name status '${status:-still running}'"
  fi
}
# Checks the launcher written by write_launcher ran in process $1 (the game's own: the game
# hands over its process) and received a code byte in BIOS_ICA: "09" and 30 hex digits.
expect_launcher_record() {
  local record
  record=$(cat "$work/record" 2>/dev/null)
  if [[ $record =~ ^ica=(09[0-9a-f]{30})\ pid=([0-9]+)$ ]]; then
    echo "ok: launcher received BIOS_ICA=${BASH_REMATCH[1]}"
    if [ "${BASH_REMATCH[2]}" = "$1" ]; then
      echo "ok: the launcher ran in the game's process $1"
    else
      fail "launcher ran as process ${BASH_REMATCH[2]}, the game was $1"
    fi
  else
    fail "launcher record is '$record'"
  fi
}
# Checks the program wrote nothing to stderr.
expect_quiet_stderr() {
  if [ -s "$app_err" ]; then
    fail "$app_name wrote to stderr: $(head -c 1000 "$app_err")"
  fi
  return 0
}
