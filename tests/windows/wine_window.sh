#!/usr/bin/env bash
# The Windows game in a real window under wine, Xvfb and openbox, recording a demo: the title,
# a whole board played by xdotool, the face, Esc and the hand-off to a MENU.BAT that records
# BIOS_ICA and ends with status 7, which the game ends with; the settings written under
# %APPDATA%. Then the demo recorded under wine replays headless on Linux and under wine to the
# same hashes. Run by tests/windows/wine-tests.sh (WINEPREFIX set, wineserver running).
# Usage: wine_window.sh WINDOWS_EXE LINUX_EXE READER [SHOTS_DIR]
# Screenshots of the title and the board go to SHOTS_DIR when given.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

win_exe=${1:?usage: $0 WINDOWS_EXE LINUX_EXE READER [SHOTS_DIR]}
linux_exe=${2:?usage: $0 WINDOWS_EXE LINUX_EXE READER [SHOTS_DIR]}
reader=${3:?usage: $0 WINDOWS_EXE LINUX_EXE READER [SHOTS_DIR]}
shots=${4:-}
deadline=150
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../xvfb/common.bash
. "$here/../xvfb/common.bash"
# shellcheck source=../xvfb/play.bash
. "$here/../xvfb/play.bash"

need_tools Xvfb xdotool xwininfo import timeout openbox wine
need_built "$win_exe" "$linux_exe" "$reader"
[ -n "${WINEPREFIX:-}" ] || { echo "FAIL: WINEPREFIX is not set"; exit 1; }
make_work wine_window
failed_shot="$work/failed.png"
[ -n "$shots" ] && mkdir -p "$shots" && failed_shot="$shots/wine_failed.png"

# SDL_VIDEODRIVER (x11, set for the Linux game) means nothing to the Windows game: it is dropped.
# The launcher: records what it was given and ends with status 7, which the game must end with.
printf '@echo off\r\necho ica=%%BIOS_ICA%%>record.txt\r\nexit /b 7\r\n' >"$work/MENU.BAT"
# The settings of this prefix's user, from earlier runs, are gone: the run writes them anew.
appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
settings_unix=$(winepath -u "$appdata\\zephorandule\\settings.ini" 2>/dev/null)
[ -n "$settings_unix" ] && rm -f "$settings_unix"

start_xvfb
start_wm
cat >"$work/run-game" <<EOF
#!/bin/sh
exec env -u SDL_VIDEODRIVER wine "$win_exe" --record wine.demo
EOF
chmod +x "$work/run-game"
start_app game 120 "$work/run-game"
find_window
if [ "$WIDTH" != 640 ] || [ "$HEIGHT" != 480 ]; then
  die "window is ${WIDTH}x$HEIGHT, not 640x480"
fi

title_shown() { [ "$(colours 0 0 639 479 | wc -w)" -gt 2 ]; }
wait_shot title_shown || die "the title never showed"
[ -n "$shots" ] && cp "$shot" "$shots/wine-title.png"
echo "ok: the title shows"

start_board
[ -n "$shots" ] && cp "$shot" "$shots/wine-board.png"
# F12: a screenshot into the user's Pictures folder (wine's, in the prefix or linked to $HOME).
pictures_unix=$(winepath -u "$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')\\Pictures" 2>/dev/null)
find -L "$pictures_unix" -name 'zephorandule-*.png' -delete 2>/dev/null
xdotool key F12
screenshot_saved() { [ -n "$(find -L "$pictures_unix" -name 'zephorandule-*.png' 2>/dev/null)" ]; }
if retry 25 0.2 screenshot_saved; then
  echo "ok: F12 saved $(find -L "$pictures_unix" -name 'zephorandule-*.png' -printf '%f') into the Pictures folder"
else
  fail "F12 saved nothing into $pictures_unix"
fi
whole_board
[ -n "$shots" ] && cp "$shot" "$shots/wine-face.png"
# Into the face: the next board.
glide_to 320 240 6
read_next_board

# Esc on the board: the game hands over to MENU.BAT and ends with its status.
xdotool key Escape
deadline_exit=$((SECONDS + 20))
while ! app_ended && [ "$SECONDS" -lt "$deadline_exit" ]; do sleep 0.2; done
status=""
if app_ended; then
  wait "$app_pid"
  status=$?
  app_pid=""
fi
if [ "$status" = 7 ]; then
  echo "ok: the game ended with MENU.BAT's status 7"
else
  fail "the game's status is '${status:-still running}', not MENU.BAT's 7"
fi
record=$(tr -d '\r' <"$work/record.txt" 2>/dev/null)
if [[ $record =~ ^ica=09[0-9a-f]{30}\ ?$ ]]; then
  echo "ok: MENU.BAT received BIOS_ICA=${record#ica=}"
else
  fail "MENU.BAT's record is '$record'"
fi
if [ -n "$settings_unix" ] && grep -q '^window = 640x480' "$settings_unix" 2>/dev/null; then
  echo "ok: the settings were written to $appdata\\zephorandule\\settings.ini"
else
  fail "no settings at ${settings_unix:-%APPDATA%}: $(head -c 300 "$settings_unix" 2>&1)"
fi
grep -q '^handoff' "$work/wine.demo" || fail "the demo has no handoff line"
if grep -q $'\r' "$work/wine.demo"; then
  fail "the demo recorded under wine has CRLF line ends"
else
  echo "ok: the demo recorded under wine has Linux's line ends"
fi

# The demo recorded under wine: the same hashes headless on Linux and under wine, both whole.
linux=$("$linux_exe" --replay "$work/wine.demo" --headless --at 1,3,5 2>"$work/linux.err")
rc_linux=$?
windows=$(cd "$work" && wine "$win_exe" --replay wine.demo --headless --at 1,3,5 2>"$work/wine.err")
rc_windows=$?
if [ "$rc_linux" = 0 ] && [ "$rc_windows" = 0 ] && [ -n "$linux" ] && [ "$linux" = "$windows" ]; then
  echo "ok: the demo recorded under wine replays on Linux to the same $(wc -l <<<"$linux") hashes"
else
  fail "replays differ: Linux status $rc_linux ($(head -c 300 "$work/linux.err")), wine status $rc_windows ($(head -c 300 "$work/wine.err")); Linux: $linux; wine: $windows"
fi
finish
