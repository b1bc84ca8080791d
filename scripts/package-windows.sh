#!/usr/bin/env bash
# Builds the Windows packages from the Windows tree (scripts/build-windows.sh): a .zip (the game,
# a short README and the licences of everything linked into it) and a 64-bit NSIS installer
# (Program Files, a Start-menu entry, an uninstaller), in build/windows/packages:
#   zephorandule-VERSION-windows-x64.zip, zephorandule-VERSION-windows-x64-setup.exe
# Then checks them (tests/package/check-windows-package.sh) unless --no-check is given.
# Usage: scripts/package-windows.sh [--no-check]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=1
case ${1:-} in
  --no-check) check=0 ;;
  "") ;;
  *) echo "usage: $0 [--no-check]" >&2; exit 2 ;;
esac
OUT=${ZEPHORANDULE_WINDOWS_BUILD:-$ROOT/build/windows}
"$ROOT/scripts/build-windows.sh"

version=$(sed -nE 's/^project\(zephorandule VERSION ([0-9.]+).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
name="zephorandule-$version"
stage="$OUT/package/$name"
packages="$OUT/packages"
rm -rf "$OUT/package" "$packages"
mkdir -p "$stage/licences" "$packages"

# The files, with Windows line ends where a person reads them.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
x86_64-w64-mingw32-strip -o "$stage/zephorandule.exe" "$OUT/game/zephorandule.exe"
cp "$OUT/game/icons/zephorandule.ico" "$stage/zephorandule.ico"
cat >"$stage/README.tmp" <<EOF
ZEPHORANDULE $version for 64-bit Windows

Pick the six round pieces off the floor and drop each into the hole of its size.
Double-click zephorandule.exe to play. F11 or Alt+Enter: fullscreen; F12: a screenshot
into your Pictures folder; Esc: quit (it starts MENU.EXE, MENU.COM or MENU.BAT when one
is in the current folder). The window's settings are kept in
%APPDATA%\\zephorandule\\settings.ini. From a console, zephorandule.exe --help lists the
options (demos, window size, scaling).

The licences of the game and of what is built into it are in the folder licences.
EOF
crlf "$stage/README.tmp" "$stage/README.txt"
rm "$stage/README.tmp"
deps=$OUT/deps/src
crlf "$ROOT/packaging/copyright" "$stage/licences/ZEPHORANDULE.txt"
crlf "$deps/libsdl2/tree/LICENSE.txt" "$stage/licences/SDL2.txt"
crlf "$deps/libpng1.6/tree/LICENSE" "$stage/licences/libpng.txt"
crlf /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt"
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-runtime.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"

# The .zip: one folder, the same bytes for the same files (fixed times, no extra attributes).
zip_file="$packages/$name-windows-x64.zip"
find "$stage" -exec touch -h -d "$(git -C "$ROOT" log -1 --format=%cI 2>/dev/null || echo 2000-01-01)" {} +
(cd "$OUT/package" && find "$name" -type f ! -name zephorandule.ico | LC_ALL=C sort |
  zip -X -q -9 "$zip_file" -@)
echo "package-windows: $zip_file ($(stat -c %s "$zip_file") bytes)"

# The installer.
setup="$packages/$name-windows-x64-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
  "$ROOT/packaging/windows/installer.nsi" >"$OUT/package/makensis.log" || {
  cat "$OUT/package/makensis.log" >&2
  exit 1
}
echo "package-windows: $setup ($(stat -c %s "$setup") bytes)"

if [ "$check" = 1 ]; then
  bash "$ROOT/tests/package/check-windows-package.sh" "$zip_file" "$setup" \
    "$OUT/game/icons/256x256/apps/zephorandule.png"
fi
