#!/usr/bin/env bash
# Measures the game in a real window, beside a busy-polling build of the same code measured in
# the same runs (and, if asked, a third build) and beside the floor (a bare X11 client showing
# the same pointer moves), and prints a table of min/median/max of each.
#
# Usage: tools/measure-performance.sh [--display DISPLAY] [--runs N] [--compare DIR] [--no-floor]
#                                     [--pin] BUILD_DIR [BUSY_BUILD_DIR]
#   BUILD_DIR        a build holding the game (BUILD_DIR/zephorandule), e.g. build/perf
#   BUSY_BUILD_DIR   a build of the same code with -DZEPHORANDULE_BUSY_POLL=ON; when left out,
#                    it is configured and built here in build/busy (tests off)
#   --display D      measure on the X display D (a window manager there may spoil the window's
#                    size or place) instead of a private Xvfb; the X server's CPU is then not
#                    measured, as its process is not known
#   --runs N         runs (1..20, default 3); each run measures every build in turn, so the builds
#                    interleave and share the machine's weather
#   --compare DIR    a further build measured in the same runs (say, the tree before a change)
#   --pin            each process on a core of its own, the same in every run: the X server, the
#                    script and its xdotool, meter and counters on the first core this script may
#                    use (taskset), each game and the floor client on the second. Unpinned, where
#                    the kernel wakes the game, beside the server or away from it, swings the CPU
#                    figures by half from run to run on a virtual machine. Needs two cores; the
#                    server of --display is not moved
#   --no-floor       leaves the floor out
# Environment: MEASURE_SECONDS (each CPU figure's window, default 20, at most 50 since the
# game's inactivity timer runs out after 60 s), LAUNCHES (start-up samples a run, default 5),
# LATENCY_MOVES (end-to-end samples a run, default 1000), SYSCALL_SECONDS (the circling counted
# for system calls, default 5), MEASURE_ENV (NAME=VALUE words put in the games' environment, for
# experiments, e.g. MEASURE_ENV=SDL_FRAMEBUFFER_ACCELERATION=0).
#
# Each game runs with a settings folder of its own (XDG_CONFIG_HOME in the run's temporary
# folder), so no remembered window size or option of the player's reaches it. Figures, for each
# build in each run, from one game in one window:
#   start -> first frame   launch (exec) to the end of the first present, median of LAUNCHES
#   CPU at a wait          the title, the board, the face (after six pieces were dropped)
#   CPU while moving       the pointer circling the board, and carrying a piece, at about
#                          100 moves a second (xdotool; the rate reached is printed)
#   X server CPU added     the X server's CPU while the game's pointer circles, less what the
#                          same circle over the same window costs it with the game stopped
#   system calls a move    the game's system calls (all threads) while circling, per move
#                          (perf's raw_syscalls tracepoint, else strace -c -f)
#   pointer -> frame       p50/p99 of a motion taken from the window system to the end of its
#                          present, while circling (ZEPHORANDULE_TIMING_LOG; host side only)
#   warp -> visible        p50/p99 end to end: from a warp of the real pointer to the X server
#                          reporting the window's pixels changed where the pointer now is
#                          (tools/pointer_latency.cpp, over LATENCY_MOVES moves 10 ms apart)
#   peak RSS               VmHWM of the game's process at the end
# CPU is the process's own (all its threads, from /proc/PID/task/*/schedstat) over wall time, as
# a percentage of one core.
#
# The floor: after the builds, each run has two more sessions, "floor" and "floor busy", of
# tools/x11_floor_client.cpp (BUILD_DIR/tools/x11_floor_client, else built here; left out, with a
# warning, where libX11's, libXext's or libXi's headers are missing). It is the least an X11
# client does to show a pointer move as the game's window does (XInput2 motion, one MIT-SHM put
# of the changed rectangle, a flush, a sleep in poll; "floor busy" never sleeps), in a 640x480
# window of its own named "ZEPHORANDULE floor". Its sessions measure what applies of the game's
# circle, the same way: CPU circling, X server CPU added, system calls a move, warp -> visible;
# the other cells show "-". What the game costs above what any sleeping client costs on this
# machine is the game's figure less the floor's, printed below the table with the floor's own
# cost of sleeping (its p99 less the busy floor's).
#
# Takes about 9 * MEASURE_SECONDS seconds a build and run (and 2 * MEASURE_SECONDS +
# SYSCALL_SECONDS + LATENCY_MOVES / 100 seconds for each floor session), plus the busy build's
# compile when it is made here.
set -u

usage() {  # usage [WHAT WAS WRONG]
  echo "${1:+$1; }usage: $0 [--display DISPLAY] [--runs N] [--compare DIR] [--no-floor] [--pin] BUILD_DIR [BUSY_BUILD_DIR]" >&2
  exit 64
}
root=$(cd "$(dirname "$0")/.." && pwd)
display=""
runs=3
compare_arg=""
with_floor=1
pin=""
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    --display)
      { [ $# -ge 2 ] && [ -n "$2" ]; } || usage "--display needs a display"
      display=$2
      shift 2
      ;;
    --runs)
      [ $# -ge 2 ] || usage "--runs needs a number"
      runs=$2
      shift 2
      ;;
    --compare)
      { [ $# -ge 2 ] && [ -n "$2" ]; } || usage "--compare needs a build directory"
      compare_arg=$2
      shift 2
      ;;
    --no-floor) with_floor=""; shift ;;
    --pin) pin=1; shift ;;
    --) shift; positional+=("$@"); break ;;
    -*) usage "unknown option $1" ;;
    *) positional+=("$1"); shift ;;
  esac
done
if [ ${#positional[@]} -lt 1 ] || [ ${#positional[@]} -gt 2 ]; then usage; fi
seconds=${MEASURE_SECONDS:-20}
launches=${LAUNCHES:-5}
latency_moves=${LATENCY_MOVES:-1000}
syscall_seconds=${SYSCALL_SECONDS:-5}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 2 ] || [ "$seconds" -gt 50 ]; then
  echo "MEASURE_SECONDS must be a whole number of seconds, 2..50" >&2
  exit 64
fi
if ! [[ $launches =~ ^[0-9]+$ ]] || [ "$launches" -lt 1 ] || [ "$launches" -gt 50 ]; then
  echo "LAUNCHES must be 1..50" >&2
  exit 64
fi
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ] || [ "$runs" -gt 20 ]; then
  echo "--runs must be 1..20" >&2
  exit 64
fi
if ! [[ $latency_moves =~ ^[0-9]+$ ]] || [ "$latency_moves" -lt 10 ] || [ "$latency_moves" -gt 5000 ]; then
  echo "LATENCY_MOVES must be 10..5000" >&2
  exit 64
fi
if ! [[ $syscall_seconds =~ ^[0-9]+$ ]] || [ "$syscall_seconds" -lt 1 ] || [ "$syscall_seconds" -gt 50 ]; then
  echo "SYSCALL_SECONDS must be 1..50" >&2
  exit 64
fi
read -ra extra_env <<<"${MEASURE_ENV:-}"
for word in "${extra_env[@]}"; do
  if ! [[ $word =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then
    echo "MEASURE_ENV holds NAME=VALUE words; '$word' is not one" >&2
    exit 64
  fi
done

die() { echo "measure-performance: $*" >&2; exit 1; }

# --- where each process runs (--pin) ---
# The cores this script may use, one a line, from a taskset list such as 0,2,5-7.
allowed_cores() {
  local list part
  list=$(taskset -pc $$ 2>/dev/null) || return 1
  list=${list##*: }
  IFS=, read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ $part =~ ^([0-9]+)-([0-9]+)$ ]]; then
      seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    elif [[ $part =~ ^[0-9]+$ ]]; then
      echo "$part"
    fi
  done
}
client_pin=()  # the words put before a game's or the floor client's command
placement="unpinned"
if [ -n "$pin" ]; then
  command -v taskset >/dev/null 2>&1 || die "--pin needs taskset (apt-get install -y util-linux)"
  mapfile -t cores_allowed < <(allowed_cores)
  [ ${#cores_allowed[@]} -ge 2 ] ||
    die "--pin needs two cores, and this script may use ${#cores_allowed[@]} (taskset -c A,B $0 ...)"
  server_core=${cores_allowed[0]} client_core=${cores_allowed[1]}
  client_pin=(taskset -c "$client_core")
  placement="the X server, xdotool and the meter on core $server_core, each client on core $client_core"
fi
need() {  # need TOOL PACKAGE
  command -v "$1" >/dev/null 2>&1 || die "needs $1, which is not installed (apt-get install -y $2)"
}
[ -n "$display" ] || need Xvfb xvfb
need xdotool xdotool
need import imagemagick
need awk mawk
[ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later (EPOCHREALTIME)"

abs_dir() { (cd "$1" 2>/dev/null && pwd); }
build=$(abs_dir "${positional[0]}") || die "no build directory ${positional[0]}"
exe="$build/zephorandule"
[ -x "$exe" ] || die "no game at $exe (build it: cmake -S . -B ${positional[0]} -DZEPHORANDULE_TESTS=OFF && cmake --build ${positional[0]} --target zephorandule)"
compare_exe=""
if [ -n "$compare_arg" ]; then
  compare=$(abs_dir "$compare_arg") || die "no build directory $compare_arg"
  compare_exe="$compare/zephorandule"
  [ -x "$compare_exe" ] || die "no game at $compare_exe"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zp_measure.XXXXXX") || die "no temporary directory"
xvfb_pid=""
game_pid=""
mover_pid=""
cleanup() {
  [ -n "$mover_pid" ] && kill "$mover_pid" 2>/dev/null
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cache_says_busy() { grep -q '^ZEPHORANDULE_BUSY_POLL:BOOL=ON$' "$1/CMakeCache.txt" 2>/dev/null; }
if cache_says_busy "$build"; then
  echo "warning: $build is itself a busy-polling build" >&2
fi

# --- the busy-polling build of the same code ---
if [ ${#positional[@]} -eq 2 ]; then
  busy=$(abs_dir "${positional[1]}") || die "no build directory ${positional[1]}"
else
  need cmake cmake
  busy="$root/build/busy"
  echo "building the busy-polling variant in $busy ..."
  if ! { cmake -S "$root" -B "$busy" -DZEPHORANDULE_BUSY_POLL=ON -DZEPHORANDULE_TESTS=OFF &&
         cmake --build "$busy" -j 6 --target zephorandule; } >"$work/busy-build.log" 2>&1; then
    tail -n 30 "$work/busy-build.log" >&2
    die "the busy-polling build failed (log above)"
  fi
fi
busy_exe="$busy/zephorandule"
[ -x "$busy_exe" ] || die "no game at $busy_exe"
cache_says_busy "$busy" || die "$busy is not configured with -DZEPHORANDULE_BUSY_POLL=ON"

# --- the board reader: what a screenshot of the window shows ---
reader="$build/tests/board_reader"
if [ ! -x "$reader" ]; then
  need c++ g++
  need pkg-config pkg-config
  pkg-config --exists libpng || die "needs libpng's headers (apt-get install -y libpng-dev)"
  reader="$work/board_reader"
  # shellcheck disable=SC2046  # pkg-config's flags are words
  c++ -std=c++20 -O2 -I"$root/src" "$root/tests/xvfb/board_reader.cpp" -o "$reader" \
    $(pkg-config --cflags --libs libpng) 2>"$work/reader.log" ||
    { cat "$work/reader.log" >&2; die "cannot build the board reader"; }
fi

# --- the end-to-end meter: warps the pointer, waits for the window's damage there ---
meter="$work/pointer_latency"
if ! command -v pkg-config >/dev/null 2>&1 || ! pkg-config --exists x11 xdamage; then
  echo "warning: no warp -> visible figure: needs libX11's and libXdamage's headers (apt-get install -y libx11-dev libxdamage-dev)" >&2
  meter=""
else
  # shellcheck disable=SC2046  # pkg-config's flags are words
  c++ -std=c++20 -O2 "$root/tools/pointer_latency.cpp" -o "$meter" \
    $(pkg-config --cflags --libs x11 xdamage) 2>"$work/meter.log" ||
    { cat "$work/meter.log" >&2; die "cannot build the end-to-end meter"; }
fi

# --- the floor: a bare X11 client showing each pointer move ---
floor_exe=""
if [ -n "$with_floor" ]; then
  if [ -x "$build/tools/x11_floor_client" ]; then
    floor_exe="$build/tools/x11_floor_client"
  elif ! command -v pkg-config >/dev/null 2>&1 || ! pkg-config --exists x11 xext xi; then
    echo "warning: no floor columns: needs libX11's, libXext's and libXi's headers (apt-get install -y libx11-dev libxext-dev libxi-dev)" >&2
  else
    floor_exe="$work/x11_floor_client"
    # shellcheck disable=SC2046  # pkg-config's flags are words
    c++ -std=c++20 -O2 "$root/tools/x11_floor_client.cpp" -o "$floor_exe" \
      $(pkg-config --cflags --libs x11 xext xi) 2>"$work/floor.log" ||
      { cat "$work/floor.log" >&2; die "cannot build the floor client"; }
  fi
fi

# --- the X server: a private Xvfb, or the one asked for ---
cores=$(nproc)
# From here on everything this script starts (Xvfb, xdotool, the meter, the counters) inherits
# the server's core; the clients are put on theirs as they start.
if [ -n "$pin" ]; then
  taskset -pc "$server_core" $$ >/dev/null || die "cannot move this script to core $server_core"
fi
if [ -n "$display" ]; then
  export DISPLAY=$display
  xdotool getdisplaygeometry >/dev/null 2>&1 || die "the display $display does not answer"
  server="the display $display"
else
  # shellcheck source=../tests/xvfb/display.bash
  . "$root/tests/xvfb/display.bash"
  start_private_xvfb "$work" || die "no Xvfb display could be started"
  server="Xvfb $DISPLAY 1280x1024x24"
fi

# --- the system call counter ---
counter=""
if command -v perf >/dev/null 2>&1 &&
   perf stat -e raw_syscalls:sys_enter -x, -o "$work/perf-check" -- true >/dev/null 2>&1; then
  counter=perf
elif command -v strace >/dev/null 2>&1; then
  counter=strace
else
  echo "warning: no system calls a move: needs perf (linux-perf) or strace" >&2
fi

# --- helpers ---
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
# CPU nanoseconds the process $1 has run, all its threads.
if [ -r /proc/self/schedstat ]; then
  cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
else
  hz=$(getconf CLK_TCK)
  cpu_ns() { awk -v hz="$hz" '{ printf "%.0f\n", ($14 + $15) * 1e9 / hz }' "/proc/$1/stat"; }
fi
# Runs "$@" (or sleeps $seconds when none) and sets cpu to the game's CPU over it, in % of a
# core (empty without a game), xcpu to the X server's (empty when its process is not known), and
# window_us to its start and end ("FROM TO", wall microseconds).
measure() {
  local a=0 b=0 xa=0 xb=0 t0 t1
  [ -n "$game_pid" ] && a=$(cpu_ns "$game_pid")
  [ -n "$xvfb_pid" ] && xa=$(cpu_ns "$xvfb_pid")
  t0=$(now_us)
  if [ $# -eq 0 ]; then sleep "$seconds"; else "$@"; fi
  t1=$(now_us)
  [ -n "$game_pid" ] && b=$(cpu_ns "$game_pid")
  [ -n "$xvfb_pid" ] && xb=$(cpu_ns "$xvfb_pid")
  window_us="$t0 $t1"
  cpu="" xcpu=""
  [ -n "$game_pid" ] &&
    cpu=$(awk -v c=$((b - a)) -v w=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / (w * 1000) }')
  [ -n "$xvfb_pid" ] &&
    xcpu=$(awk -v c=$((xb - xa)) -v w=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / (w * 1000) }')
  return 0
}
# System calls of the game while "$@" runs; sets syscalls to their number (empty without a
# counter or when counting failed).
count_syscalls() {
  local pid out="$work/syscalls.txt"
  syscalls=""
  rm -f "$out"
  case $counter in
    perf) perf stat -e raw_syscalls:sys_enter -x, -o "$out" -p "$game_pid" >/dev/null 2>&1 & ;;
    strace) strace -c -f -p "$game_pid" -o "$out" >/dev/null 2>&1 & ;;
    *) "$@"; return 0 ;;
  esac
  pid=$!
  sleep 0.5  # attached
  "$@"
  kill -INT "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  case $counter in
    perf) syscalls=$(awk -F, '$3 ~ /raw_syscalls:sys_enter/ && $1 ~ /^[0-9]+$/ { print $1 }' "$out" 2>/dev/null) ;;
    strace) syscalls=$(awk '$NF == "total" { print ($(NF - 2) ~ /^[0-9]+$/ && $(NF - 1) ~ /^[0-9]+$/) ? $(NF - 2) : $(NF - 1) }' "$out" 2>/dev/null) ;;
  esac
  return 0
}
alive() { kill -0 "$game_pid" 2>/dev/null; }
# Starts the game $1 with its timing log $2; sets game_pid and launch_us. Its only output
# goes to $work/game.err.
launch() {
  local dir="$work/run"
  mkdir -p "$dir"
  rm -f "$2"
  (cd "$dir" && echo "${EPOCHREALTIME/[.,]/}" >"$work/launch" &&
     exec "${client_pin[@]}" env SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" \
       XDG_PICTURES_DIR="$work/pictures" ZEPHORANDULE_TIMING_LOG="$2" "${extra_env[@]}" "$1" \
       >/dev/null 2>"$work/game.err") &
  game_pid=$!
}
# Waits up to 10 s for the first present in log $1; prints launch to it in milliseconds.
first_frame_ms() {
  local line="" i
  for ((i = 0; i < 1000; i++)); do
    line=$(grep -m 1 '^present' "$1" 2>/dev/null)
    [[ $line == present* ]] && break
    alive || return 1
    sleep 0.01
  done
  [[ $line == present* ]] || return 1
  awk -v l="$(cat "$work/launch")" '{ printf "%.1f\n", ($2 - l) / 1000 }' <<<"$line"
}
stop_game() {
  local i
  [ -n "$game_pid" ] || return 0
  kill "$game_pid" 2>/dev/null
  for ((i = 0; i < 30; i++)); do alive || break; sleep 0.1; done
  alive && kill -KILL "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  game_pid=""
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# The window named exactly $1: wid X Y WIDTH HEIGHT; true when it is 640x480.
find_window() {
  wid=$(timeout 10 xdotool search --sync --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$wid" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ]
}
shot="$work/shot.png"
shoot() { import -window root "$shot" 2>/dev/null; }
summary() { "$reader" "$shot" "$X" "$Y"; }
colours() { "$reader" "$shot" "$X" "$Y" "$@" | tr '\n' ' '; }
pixel_is() { [ "$(colours "$2" "$3" "$2" "$3")" = "colour $1 1 " ]; }
# Logical to screen pixels (the window is shown at 1x).
sx() { echo $((X + $1)); }
sy() { echo $((Y + $1)); }
# Reads the board of a new shot: board, piece and the pieces still lying, piece_x[k], piece_y[k].
read_board() {
  local s k x y
  shoot || return 1
  s=$(summary) || return 1
  read -r _ board _ piece <<<"$(head -n 1 <<<"$s")"
  [[ $board =~ ^[1-6]$ && $piece =~ ^[1-6]$ ]] || return 1
  piece_x=() piece_y=()
  while read -r _ k x y; do
    piece_x[k]=$x piece_y[k]=$y
  done < <(grep '^piece' <<<"$s")
  return 0
}
hole_filled() { shoot && [ "$(colours "${hole_x[$1]}" 80 "${hole_x[$1]}" 80)" = "colour $piece 1 " ]; }
face_shown() {
  shoot && pixel_is 15 320 165 && pixel_is 15 245 240 && pixel_is 15 395 240 && pixel_is 15 320 315
}
# Runs "$@" until it holds, every 0.2 s for at most $1 tries.
retry() {
  local tries=$1 i
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# The pointer around a circle of radius $3 about logical ($1, $2): one xdotool command of
# ${4:-$seconds} * 100 moves, 10 ms apart. Sets moves to their number and moves_per_s to the rate
# reached.
circle() {
  local cx=$1 cy=$2 r=$3 n=$((${4:-$seconds} * 100)) t0 t1
  moves=$n
  local -a cmd
  mapfile -t cmd < <(awk -v n="$n" -v cx=$((X + cx)) -v cy=$((Y + cy)) -v r="$r" 'BEGIN {
    for (i = 1; i <= n; i++) {
      a = 6.283185307 * i / 200
      printf "mousemove\n%d\n%d\nsleep\n0.01\n", cx + r * cos(a) + 0.5, cy + r * sin(a) + 0.5
    }
  }')
  t0=$(now_us)
  xdotool "${cmd[@]}" &
  mover_pid=$!
  wait "$mover_pid"
  mover_pid=""
  t1=$(now_us)
  moves_per_s=$(awk -v n="$n" -v w=$((t1 - t0)) 'BEGIN { printf "%.0f", n * 1e6 / w }')
}

# p50 and p99, in ms, of present - input over presents that followed input within window_us.
latency() {
  local from to
  read -r from to <<<"$window_us"
  awk -v from="$from" -v to="$to" '$1 == "present" && $3 > 0 && $2 >= from && $2 <= to {
    print $2 - $3 }' "$1" | sort -n | awk '{ v[NR] = $1 } END {
      if (NR == 0) { print "n/a n/a 0"; exit }
      i50 = int(NR * 0.50); if (i50 < NR * 0.50) i50++
      i99 = int(NR * 0.99); if (i99 < NR * 0.99) i99++
      printf "%.3f %.3f %d\n", v[i50] / 1000, v[i99] / 1000, NR }'
}

# The figures of the pointer circling the window of the process $game_pid, as session $1 in run
# $2: CPU, X server CPU added, system calls a move, warp -> visible and, with a timing log $3,
# pointer -> frame. Sets result[$1,FIGURE,$2] for every figure it reached.
circle_figures() {
  local name=$1 run=$2 log=${3:-} line
  measure circle 320 330 100
  result[$name,circling,$run]=$cpu
  result[$name,circling_rate,$run]=$moves_per_s
  if [ -n "$log" ]; then
    read -r "result[$name,p50,$run]" "result[$name,p99,$run]" "result[$name,samples,$run]" <<<"$(latency "$log")"
    echo "circling: $cpu % at $moves_per_s moves/s; pointer -> frame p50 ${result[$name,p50,$run]} ms, p99 ${result[$name,p99,$run]} ms over ${result[$name,samples,$run]} presents"
  else
    echo "circling: $cpu % at $moves_per_s moves/s"
  fi
  if [ -n "$xcpu" ]; then
    # The same circle over the same window with the client stopped: what the X server spends
    # without the client's reading and presenting (its motion waits in the connection).
    local xrunning=$xcpu
    kill -STOP "$game_pid"
    measure circle 320 330 100
    kill -CONT "$game_pid"
    sleep 1  # the client takes what waited
    result[$name,xadded,$run]=$(awk -v a="$xrunning" -v b="$xcpu" 'BEGIN { printf "%.3f", a - b }')
    echo "X server: $xrunning % while the pointer circles, $xcpu % with $name stopped: ${result[$name,xadded,$run]} % added"
  fi

  if [ -n "$counter" ]; then
    count_syscalls circle 320 330 100 "$syscall_seconds"
    if [[ $syscalls =~ ^[0-9]+$ ]]; then
      result[$name,syscalls,$run]=$(awk -v c="$syscalls" -v n="$moves" 'BEGIN { printf "%.1f", c / n }')
      echo "system calls: $syscalls over $moves moves (${result[$name,syscalls,$run]} a move, $counter)"
    else
      echo "$name: the system calls could not be counted ($counter)" >&2
    fi
  fi

  if [ -n "$meter" ]; then
    if line=$("$meter" "$wid" "$X" "$Y" "$latency_moves" 2>"$work/meter.err"); then
      result[$name,e2e50,$run]=$(awk '{ for (i = 1; i < NF; i++) if ($i == "p50") print $(i + 1) }' <<<"$line")
      result[$name,e2e99,$run]=$(awk '{ for (i = 1; i < NF; i++) if ($i == "p99") print $(i + 1) }' <<<"$line")
      echo "$line"
    else
      echo "$name: no warp -> visible figure: $(head -c 300 "$work/meter.err")" >&2
    fi
  fi
}

hole_x=(0 34 99 183 287 411 556)

# One session of the game $2 in run $3, named $1: sets result[$1,FIGURE,$3] for every figure
# it reached.
declare -A result
session() {
  local name=$1 game=$2 run=$3 log="$work/$1.timing" k tx starts=() ms i
  echo "--- run $run, $name: $game"
  # Start-up, LAUNCHES times.
  for ((i = 0; i < launches; i++)); do
    launch "$game" "$log"
    ms=$(first_frame_ms "$log") && starts+=("$ms")
    stop_game
  done
  [ ${#starts[@]} -gt 0 ] && result[$name,start,$run]=$(printf '%s\n' "${starts[@]}" | median)

  launch "$game" "$log"
  find_window ZEPHORANDULE || { head -c 2000 "$work/game.err" >&2; die "$name: no 640x480 ZEPHORANDULE window"; }
  first_frame_ms "$log" >/dev/null || die "$name: nothing presented"
  sleep 1.5  # the title's one-second pause is over
  measure
  result[$name,title,$run]=$cpu
  echo "title: $cpu %"

  # The board: moves until it shows (a move in the title's pause is not seen).
  for ((i = 0; i < 20; i++)); do
    xdotool mousemove "$(sx $((300 + i % 4 * 9)))" "$(sy $((230 + i % 3 * 7)))"
    sleep 0.2
    read_board && break
  done
  [[ ${board:-} =~ ^[1-6]$ ]] || die "$name: no board after pointer moves"
  xdotool mousemove "$(sx 337)" "$(sy 150)"
  sleep 0.3
  read_board || die "$name: cannot read the board"
  [ ${#piece_x[@]} = 6 ] || die "$name: the board shows ${#piece_x[@]} pieces, not 6"
  measure
  result[$name,board,$run]=$cpu
  echo "board: $cpu %"

  circle_figures "$name" "$run" "$log"

  # Carry the largest piece round, then drop it into its hole.
  xdotool mousemove "$(sx "${piece_x[6]}")" "$(sy "${piece_y[6]}")" sleep 0.1 click 1
  sleep 0.3
  measure circle 320 250 80
  result[$name,carrying,$run]=$cpu
  result[$name,carrying_rate,$run]=$moves_per_s
  echo "carrying: $cpu % at $moves_per_s moves/s"
  # The other five, largest first.
  for k in 6 5 4 3 2 1; do
    tx=$((hole_x[k] - hole_x[k] % 8 + 1))
    if [ "$k" != 6 ]; then
      xdotool mousemove "$(sx "${piece_x[$k]}")" "$(sy "${piece_y[$k]}")" sleep 0.1 click 1
      sleep 0.1
    fi
    xdotool mousemove "$(sx "$tx")" "$(sy 86)" sleep 0.1 click 1
    retry 15 hole_filled "$k" || { echo "$name: piece $k was not dropped into its hole" >&2; break; }
  done
  if retry 25 face_shown; then
    sleep 0.5
    measure
    result[$name,face,$run]=$cpu
    echo "face: $cpu %"
  else
    echo "$name: the face was not reached; no figure at the face" >&2
  fi
  alive || die "$name: the game ended: $(head -c 500 "$work/game.err")"
  result[$name,rss,$run]=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$game_pid/status")
  echo "peak RSS: ${result[$name,rss,$run]} MB"
  stop_game
}

# One session of the floor client in run $2, named $1, with its arguments ${@:3} (--busy or
# none): the circle's figures but pointer -> frame.
floor_session() {
  local name=$1 run=$2
  shift 2
  echo "--- run $run, $name: $floor_exe${*:+ $*}"
  (cd "$work" && exec "${client_pin[@]}" "$floor_exe" "$@" >/dev/null 2>"$work/game.err") &
  game_pid=$!
  find_window "ZEPHORANDULE floor" ||
    { head -c 2000 "$work/game.err" >&2; die "$name: no 640x480 ZEPHORANDULE floor window"; }
  xdotool mousemove "$(sx 320)" "$(sy 330)"
  sleep 0.5
  alive || die "$name: the floor client ended: $(head -c 500 "$work/game.err")"
  circle_figures "$name" "$run"
  alive || die "$name: the floor client ended: $(head -c 500 "$work/game.err")"
  stop_game
}

cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
present_path="window surface (no GPU)"
for node in /dev/dri/renderD128 /dev/dri/renderD129 /dev/dri/card0 /dev/dri/card1; do
  [ -r "$node" ] && [ -w "$node" ] && present_path="SDL renderer (GPU at $node)"
done
names=(build)
[ -n "$compare_exe" ] && names+=(compare)
names+=(busy)
declare -A exe_of=([build]="$exe" [compare]="$compare_exe" [busy]="$busy_exe")
floors=()
[ -n "$floor_exe" ] && floors=(floor floor_busy)
echo "machine: $cores cores, ${cpu_model:-unknown CPU}, load $(cut -d' ' -f1-3 /proc/loadavg); $server; window at 1x; presents through the $present_path; $placement"
echo "$runs runs, each of ${names[*]}${floor_exe:+, then the floor client sleeping and busy,} in turn; each CPU figure over $seconds s; start-up median of $launches launches; system calls over $syscall_seconds s (${counter:-no counter}); warp -> visible over $latency_moves moves${MEASURE_ENV:+; games run with $MEASURE_ENV}"
for ((run = 1; run <= runs; run++)); do
  for name in "${names[@]}"; do session "$name" "${exe_of[$name]}" "$run"; done
  if [ -n "$floor_exe" ]; then
    floor_session floor "$run"
    floor_session floor_busy "$run" --busy
  fi
done

# --- the table ---
# "min/median/max" of figure $2 of build $1 over the runs; n/a when no run reached it.
spread() {
  local r v=()
  for ((r = 1; r <= runs; r++)); do
    [[ ${result[$1,$2,$r]:-} =~ ^-?[0-9.]+$ ]] && v+=("${result[$1,$2,$r]}")
  done
  [ ${#v[@]} -gt 0 ] || { echo "n/a"; return 0; }
  printf '%s\n' "${v[@]}" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%g/%g/%g\n", v[1], m, v[NR] }'
}
median_of() { spread "$1" "$2" | awk -F/ '{ print $2 }'; }
# The figures a floor session has; its other cells show "-".
floor_has=" circling xadded syscalls e2e50 e2e99 "
row() {  # row LABEL GOAL KEY
  local name cells=() a b ratio="n/a"
  for name in "${names[@]}"; do cells+=("$(spread "$name" "$3")"); done
  for name in "${floors[@]}"; do
    if [[ $floor_has == *" $3 "* ]]; then cells+=("$(spread "$name" "$3")"); else cells+=("-"); fi
  done
  a=$(median_of build "$3") b=$(median_of busy "$3")
  if [[ $a =~ ^-?[0-9.]+$ && $b =~ ^-?[0-9.]+$ ]]; then
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }')
  fi
  printf '%-38s %-9s' "$1" "$2"
  printf ' %24s' "${cells[@]}"
  printf ' %8s\n' "$ratio"
}
echo
printf '%-38s %-9s' "figure (min/median/max over $runs runs)" "goal"
printf ' %24s' "${names[@]/#build/this build}"
[ ${#floors[@]} -eq 0 ] || printf ' %24s' "floor" "floor busy"
printf ' %8s\n' "ratio"
row "start -> first frame (ms)" "<= 30" start
row "CPU at the title (% of a core)" "<= 0.3" title
row "CPU on the board, idle (%)" "0" board
row "CPU at the face (%)" "0" face
row "CPU circling the board (%)" "<= 1" circling
row "CPU carrying a piece (%)" "<= 1.5" carrying
row "system calls a pointer move" "<= 8" syscalls
row "X server CPU added circling (%)" "<= 0.3" xadded
row "pointer -> frame p50 (ms)" "-" p50
row "pointer -> frame p99 (ms)" "<= 1" p99
row "warp -> visible p50 (ms)" "-" e2e50
row "warp -> visible p99 (ms)" "busy+0.1" e2e99
row "peak RSS (MB)" "<= 12" rss
moves_line=""
for name in "${names[@]}"; do
  moves_line+=" $name circling $(spread "$name" circling_rate), carrying $(spread "$name" carrying_rate);"
done
for name in "${floors[@]}"; do moves_line+=" ${name/_/ } circling $(spread "$name" circling_rate);"; done
echo "ratio: medians, this build / busy-poll build. Moves a second reached:$moves_line"
# The median of figure $2 of $1 less the median of figure $2 of $3, to three places; n/a when
# either is missing.
minus() {
  local a b
  a=$(median_of "$1" "$2") b=$(median_of "$3" "$2")
  if [[ $a =~ ^-?[0-9.]+$ && $b =~ ^-?[0-9.]+$ ]]; then
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a - b }'
  else
    echo "n/a"
  fi
}
if [ ${#floors[@]} -gt 0 ]; then
  echo "floor (medians): this build's circling CPU - floor's $(minus build circling floor) %;" \
    "X server added - floor's $(minus build xadded floor) %;" \
    "warp -> visible p99 - floor's $(minus build e2e99 floor) ms;" \
    "floor sleeping p99 - floor busy p99 $(minus floor e2e99 floor_busy) ms"
fi
