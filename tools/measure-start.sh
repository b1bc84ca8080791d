#!/usr/bin/env bash
# Start-up figures of builds of the game side by side, from one run with interleaved launches:
#   shared libraries   loaded by a headless replay of tests/demos/whole_board.demo, and mapped
#                      by the window at its title (the dynamic loader included)
#   window mapped      exec to the game's window mapped on a private Xvfb (ms, min/median/max)
#   first picture      exec to the window showing the title's coloured pixels (ms, min/med/max)
#   peak RSS           VmHWM of the window process 0.5 s after the title, and 1.5 s into a
#                      board (KiB, min/median/max)
#   replay, whole      exec to exit of the headless replay of the whole-board demo (ms)
#   --version          exec to exit of the plain start and stop (ms), beside true(1) timed
#                      the same way (what a start costs at the least, the shell's fork included)
# Each launch runs in an empty folder with a settings folder of its own (the default window).
# Usage: tools/measure-start.sh [--runs N] EXE [EXE...]   (N launches of each, default 10)
# Needs Xvfb and a C++ compiler with Xlib's headers (for tools/first-picture.cpp). Figures only:
# nothing here is a pass or a fail.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_measure_start.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
die() {
  echo "measure-start: $*" >&2
  exit 1
}
runs=10
if [ "${1:-}" = --runs ]; then
  runs=${2:?--runs needs a number}
  shift 2
fi
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs needs a whole number above 0"
[ $# -ge 1 ] || die "usage: measure-start.sh [--runs N] EXE [EXE...]"
exes=()
for e in "$@"; do
  [ -x "$e" ] || die "$e: no executable there"
  exes+=("$(cd "$(dirname "$e")" && pwd)/$(basename "$e")")
done
command -v Xvfb >/dev/null || die "needs Xvfb (apt-get install -y xvfb)"
demo="$root/tests/demos/whole_board.demo"

c++ -std=c++20 -O2 "$root/tools/first-picture.cpp" -o "$work/first-picture" -lX11 \
  2>"$work/build.log" || { cat "$work/build.log" >&2; die "cannot build tools/first-picture.cpp"; }
# shellcheck source=../tests/xvfb/display.bash
. "$root/tests/xvfb/display.bash"
start_private_xvfb "$work" || die "no Xvfb display could be started"
mkdir -p "$work/run"

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
# Milliseconds "$@" takes from exec to exit, run in the empty folder.
wall_ms() {
  local t0 t1
  t0=$(now_us)
  (cd "$work/run" && "$@" >/dev/null 2>&1) || true
  t1=$(now_us)
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.2f\n", d / 1000 }'
}
# One window launch of exe $1 (index $2), with "$3" empty or --board; appends the figures.
window_run() {
  local cfg="$work/cfg-$2" line
  rm -rf "$cfg" && mkdir -p "$cfg"
  line=$(cd "$work/run" && XDG_CONFIG_HOME="$cfg" SDL_VIDEODRIVER=x11 \
    "$work/first-picture" ${3:+"$3"} "$1" 2>>"$work/fp.err") || return 0
  read -r _ map _ picture _ rss _ libs <<<"$line"
  if [ -z "$3" ]; then
    echo "$map" >>"$work/map-$2"
    echo "$picture" >>"$work/picture-$2"
    echo "$rss" >>"$work/rss-$2"
    echo "$libs" >"$work/libs-$2"
  else
    echo "$rss" >>"$work/rss-board-$2"
  fi
}
# min/median/max of the numbers in file $1 ("-" when there are none).
spread() {
  [ -s "$1" ] || { echo "-"; return; }
  sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%s/%s/%s\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

for i in "${!exes[@]}"; do
  LD_DEBUG=files "${exes[$i]}" --replay "$demo" --headless 2>&1 >/dev/null |
    grep -c 'generating link map' | awk '{ print $1 + 1 }' >"$work/hlibs-$i" || true
done
for ((r = 0; r < runs; r++)); do
  for i in "${!exes[@]}"; do
    window_run "${exes[$i]}" "$i" ""
    window_run "${exes[$i]}" "$i" --board
    wall_ms "${exes[$i]}" --replay "$demo" --headless >>"$work/replay-$i"
    wall_ms "${exes[$i]}" --version >>"$work/version-$i"
  done
  wall_ms true >>"$work/true"
done

row() {
  printf '%-40s' "$1"
  shift
  for v in "$@"; do printf ' %-22s' "$v"; done
  echo
}
header=() libs_h=() libs_w=() map=() pic=() rss=() rssb=() rep=() ver=()
for i in "${!exes[@]}"; do
  header+=("[$((i + 1))]")
  libs_h+=("$(cat "$work/hlibs-$i")")
  libs_w+=("$(cat "$work/libs-$i" 2>/dev/null || echo -)")
  map+=("$(spread "$work/map-$i")")
  pic+=("$(spread "$work/picture-$i")")
  rss+=("$(spread "$work/rss-$i")")
  rssb+=("$(spread "$work/rss-board-$i")")
  rep+=("$(spread "$work/replay-$i")")
  ver+=("$(spread "$work/version-$i")")
done
for i in "${!exes[@]}"; do echo "[$((i + 1))] ${exes[$i]}"; done
echo "runs: $runs each, interleaved; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
row "figure (min/median/max)" "${header[@]}"
row "shared libraries, headless replay" "${libs_h[@]}"
row "shared libraries, window" "${libs_w[@]}"
row "exec -> window mapped (ms)" "${map[@]}"
row "exec -> first picture (ms)" "${pic[@]}"
row "peak RSS at the title (KiB)" "${rss[@]}"
row "peak RSS on a board (KiB)" "${rssb[@]}"
row "headless replay, whole process (ms)" "${rep[@]}"
row "--version, whole process (ms)" "${ver[@]}"
row "true (a plain program), the floor (ms)" "$(spread "$work/true")"
if [ -s "$work/fp.err" ]; then
  echo "launches that failed:"
  sort "$work/fp.err" | uniq -c
fi
