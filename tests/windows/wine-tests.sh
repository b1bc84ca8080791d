#!/usr/bin/env bash
# The Windows game's tests under wine, in a private wine prefix (kept in the Windows build
# folder, made once) with one wineserver for the whole run: the unit tests that are not about
# POSIX, the regression demos to their hashes, the hand-off to MENU.EXE, MENU.COM and MENU.BAT
# (their order, BIOS_ICA, the status, "File not found" and a bad program's reason), and the
# real window under Xvfb and openbox with a demo recorded there replayed on Linux.
# Usage: tests/windows/wine-tests.sh WINDOWS_TREE LINUX_TREE
#   WINDOWS_TREE: build/windows/game (scripts/build-windows.sh); LINUX_TREE: a Linux build
#   tree with zephorandule and tests/board_reader (build/sanitize, build/dev).
# Exit status 0 when all pass, 1 when any fails, 77 when wine is missing (said on one line).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
win=${1:?usage: $0 WINDOWS_TREE LINUX_TREE}
linux=${2:?usage: $0 WINDOWS_TREE LINUX_TREE}
win=$(cd "$win" && pwd) || exit 1
linux=$(cd "$linux" && pwd) || exit 1

for tool in wine wineboot wineserver winepath; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: the wine tests: $tool is not installed"; exit 77; }
done

failures=0
started=$SECONDS
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The private prefix and home: nothing of the user's own wine is touched.
export WINEPREFIX="$win/wine-prefix" HOME="$win/wine-home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
# (The build made it already when it drew the icon; wineboot -i makes or updates it.)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  t=$SECONDS
  wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot -i could not make the prefix"; exit 1; }
  wineserver -w
  echo "ok: a wine prefix made in $((SECONDS - t)) s"
fi
# One wineserver for the whole run (many short wine processes would race to start their own).
wineserver -p
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_wine.XXXXXX")
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

# --- the unit tests ---
t=$SECONDS
if (cd "$work" && wine "$win/zephorandule_tests.exe" --gtest_brief=1 >"$work/unit.log" 2>&1); then
  echo "ok: unit tests under wine: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$work/unit.log" | head -1) ($((SECONDS - t)) s)"
else
  fail "unit tests under wine:"
  grep -E 'FAILED|Failure|error' "$work/unit.log" | head -40
fi

# --- the regression demos, replayed by the Windows exe to the recorded hashes ---
printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$win/zephorandule.exe" >"$work/zephorandule"
chmod +x "$work/zephorandule"
for demo in esc_carrying face_next_click timeout_title whole_board; do
  if out=$(bash "$root/tests/demos/check-demo.sh" "$work/zephorandule" "$demo" 2>&1); then
    echo "ok: demo $demo under wine"
  else
    fail "demo $demo under wine: $out"
  fi
done

# A demo in a folder named in three scripts, its pictures into another: the names reach the
# file calls whole (UTF-8 as the exe's code page), and the pictures are the Linux replay's.
uni="$work/démos ñ 日本"
mkdir -p "$uni"
cp "$root/tests/demos/whole_board.demo" "$uni/partie é.demo"
if (cd "$work" && wine "$win/zephorandule.exe" --replay "démos ñ 日本/partie é.demo" --headless \
      --at 1 --frames "images ü 日本" >"$work/uni.out" 2>"$work/uni.err") &&
   [ -f "$work/images ü 日本/at-1.000000.png" ] && [ -f "$work/images ü 日本/final.png" ] &&
   "$linux/zephorandule" --replay "$uni/partie é.demo" --headless --at 1 --frames "$work/linux-frames" \
     >"$work/uni-linux.out" 2>/dev/null &&
   [ "$(tr -d '\r' <"$work/uni.out")" = "$(cat "$work/uni-linux.out")" ] &&
   cmp -s "$work/images ü 日本/final.png" "$work/linux-frames/final.png"; then
  echo "ok: a demo and pictures under names in three scripts, the pictures the same bytes as Linux's"
else
  fail "Unicode names: $(head -c 300 "$work/uni.err"); folders: $(find "$work" -mindepth 1 -maxdepth 1 -type d -printf '%f ')"
fi

# --- the hand-off: which file starts, what it gets, the status, the reasons ---
bat=$'@echo off\r\necho BAT %BIOS_ICA%>>record.txt\r\nexit /b 7\r\n'
ica=09000000000000000000000000000000
# Each case: its name, the files put in the folder (EXE/COM: the probe; BAD: garbage as
# MENU.EXE; BAT: the batch file), the status wanted, and what record.txt or the screen shows.
while IFS='|' read -r name files want_status want; do
  dir="$work/handoff-${name// /_}"
  mkdir -p "$dir"
  for f in $files; do
    case $f in
      EXE) cp "$win/zephorandule_menu_probe.exe" "$dir/MENU.EXE" ;;
      COM) cp "$win/zephorandule_menu_probe.exe" "$dir/MENU.COM" ;;
      BAT) printf '%s' "$bat" >"$dir/MENU.BAT" ;;
      BAD) printf 'not a program\r\n' >"$dir/MENU.EXE" ;;
    esac
  done
  (cd "$dir" && timeout 60 wine "$win/zephorandule_handoff_run.exe" >"$dir/screen.txt" 2>&1)
  status=$?
  if [ -z "$files" ] || [ "$files" = BAD ]; then
    # What the report shows: its rows below the title's three.
    got=$(tr -d '\r' <"$dir/screen.txt" | sed -n '4,$p' | sed 's/ *$//' | paste -sd '|' -)
  else
    got=$(tr -d '\r' <"$dir/record.txt" 2>/dev/null | paste -sd '|' -)
  fi
  if [ "$status" = "$want_status" ] && [ "${got,,}" = "${want,,}" ]; then
    echo "ok: hand-off, $name: status $status, ${got}"
  else
    fail "hand-off, $name: status $status (wanted $want_status), got '$got', wanted '$want'"
  fi
done <<EOF
MENU.BAT alone|BAT|7|BAT $ica
MENU.COM before MENU.BAT|COM BAT|7|menu.COM $ica
MENU.EXE before MENU.COM and MENU.BAT|EXE COM BAT|7|menu.EXE $ica
no menu at all||1|File not found|Hit any key to return to system
a MENU.EXE that is no program|BAD|1|Bad EXE format: not a Windows program|Hit any key to return to system
EOF

# --- the real window under wine, Xvfb and openbox ---
bash "$here/wine_window.sh" "$win/zephorandule.exe" "$linux/zephorandule" "$linux/tests/board_reader" \
  "${ZEPHORANDULE_WINE_SHOTS:-$win/wine-shots}"
case $? in
  0) ;;
  77) echo "SKIP: the real window under wine: a tool of the X server is missing" ;;
  *) fail "the real window under wine" ;;
esac

echo "wine tests: $((SECONDS - started)) s"
[ "$failures" -eq 0 ] || { echo "wine tests: $failures failed"; exit 1; }
echo "wine tests: PASS"
