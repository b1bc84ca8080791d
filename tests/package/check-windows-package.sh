#!/usr/bin/env bash
# Checks the Windows packages of scripts/package-windows.sh in a fresh private wine prefix:
# the .zip holds exactly the game, its README and licences, the game is a 64-bit GUI program
# with its icon that needs only system DLLs and runs; the installer installs silently (files,
# Start-menu entry, uninstall entry; the installed game runs), and its uninstaller, silent too,
# leaves the prefix's files and registry as they were before.
# Usage: check-windows-package.sh ZIP SETUP_EXE ICON_PNG (the icon tool's 256x256 picture,
# which the exe must hold). Exit 0 when all hold, 1 when any fails, 77 when wine is missing.
set -u
zip_file=${1:?usage: $0 ZIP SETUP_EXE ICON_PNG}
setup=${2:?usage: $0 ZIP SETUP_EXE ICON_PNG}
icon=${3:?usage: $0 ZIP SETUP_EXE ICON_PNG}
for tool in wine wineboot wineserver unzip file x86_64-w64-mingw32-objdump python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_winpkg.XXXXXX")
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

# --- the .zip ---
name=$(basename "$zip_file" -windows-x64.zip)
want=$(printf '%s\n' README.txt licences/SDL2.txt licences/ZEPHORANDULE.txt \
  licences/gcc-runtime.txt licences/libpng.txt licences/mingw-w64-runtime.txt licences/zlib.txt \
  zephorandule.exe | sed "s|^|$name/|")
got=$(unzip -Z1 "$zip_file" | LC_ALL=C sort)
if [ "$got" = "$(LC_ALL=C sort <<<"$want")" ]; then
  ok "the .zip holds the game, its README and the licences, in $name/"
else
  fail "the .zip's files: $(diff <(LC_ALL=C sort <<<"$want") <(printf '%s\n' "$got") | tr '\n' ' ')"
fi
unzip -q "$zip_file" -d "$work/zip"
exe="$work/zip/$name/zephorandule.exe"
kind=$(file -b "$exe")
case $kind in
  "PE32+ executable (GUI) x86-64"*) ok "a 64-bit GUI program (no console window of its own)" ;;
  *) fail "zephorandule.exe is '$kind'" ;;
esac
# Only the system's own DLLs: everything else is linked in.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
others=$(grep -vxE '(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|msvcrt|setupapi|version|winmm|cfgmgr32|api-ms-win-[a-z0-9-]+)\.dll' <<<"$dlls")
if [ -z "$others" ]; then
  ok "it needs only system DLLs: $(paste -sd ' ' <<<"$dlls")"
else
  fail "it needs DLLs that are not the system's: $(paste -sd ' ' <<<"$others")"
fi
# The icon: the .ico's largest picture is in the exe's resources.
if python3 - "$exe" "$icon" <<'EOF'; then
import sys
exe = open(sys.argv[1], "rb").read()
png = open(sys.argv[2], "rb").read()
sys.exit(0 if png in exe else 1)
EOF
  ok "the game's icon is in the exe"
else
  fail "the 256x256 icon is not in the exe"
fi

t=$SECONDS
wineboot -i >/dev/null 2>&1 || { echo "FAIL: no wine prefix"; exit 1; }
wineserver -w
ok "a fresh wine prefix in $((SECONDS - t)) s"
version=$(wine "$exe" --version 2>&1 | tr -d '\r')
if [ "$version" = "zephorandule ${name#zephorandule-}" ]; then ok "the unzipped game runs: $version"; else fail "the unzipped game's --version: '$version'"; fi

# --- the installer: a silent install, then a silent uninstall ---
drive=$WINEPREFIX/drive_c
snapshot() {
  # Files of the prefix but the temporary folders and wine's own logs and caches, and every
  # registry line naming the game.
  (cd "$drive" && find . -path '*/Temp' -prune -o -path './windows' -prune -o -print | LC_ALL=C sort)
  grep -ci zephorandule "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"
}
before=$(snapshot)
t=$SECONDS
wine "$setup" /S >"$work/setup.log" 2>&1
status=$?
wineserver -w
if [ "$status" = 0 ]; then ok "silent install, status 0 ($((SECONDS - t)) s)"; else fail "silent install: status $status"; fi
dir="$drive/Program Files/ZEPHORANDULE"
for f in zephorandule.exe README.txt uninstall.exe licences/SDL2.txt licences/ZEPHORANDULE.txt; do
  [ -f "$dir/$f" ] || fail "not installed: Program Files\\ZEPHORANDULE\\$f"
done
[ -f "$dir/zephorandule.exe" ] && ok "installed into Program Files\\ZEPHORANDULE"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/ZEPHORANDULE.lnk"
if [ -f "$link" ]; then ok "a Start-menu entry"; else fail "no Start-menu entry at $link"; fi
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEPHORANDULE'
if wine reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' | grep -q 'uninstall.exe'; then
  ok "an entry in the system's list of programs"
else
  fail "no uninstall entry $key"
fi
installed=$(wine "$dir/zephorandule.exe" --version 2>&1 | tr -d '\r')
if [ "$installed" = "$version" ]; then ok "the installed game runs: $installed"; else fail "the installed game's --version: '$installed'"; fi
wineserver -w

t=$SECONDS
wine "$dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1
status=$?
# The uninstaller runs on from a copy of itself: done once wine has no process left.
wineserver -w
if [ "$status" = 0 ]; then ok "silent uninstall, status 0 ($((SECONDS - t)) s)"; else fail "silent uninstall: status $status"; fi
after=$(snapshot)
if [ "$after" = "$before" ]; then
  ok "the uninstall left nothing behind (files and registry as before the install)"
else
  fail "left behind: $(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep '^[<>]' | head -20 | tr '\n' ' ')"
fi

[ "$failures" -eq 0 ] || { echo "Windows packages: $failures failed"; exit 1; }
echo "Windows packages: PASS"
