#!/usr/bin/env bash
# Cross-builds the Windows game (build/windows/zephorandule.exe, statically linked) with
# mingw-w64: installs the 'windows' package set, fetches SDL2 and libpng from Debian's source
# packages through a private sources list (nothing in /etc is touched), builds them for mingw
# once into build/windows/deps (kept there for the next run), then builds the game and its
# tests. Usage: scripts/build-windows.sh [--no-tests]
# Exit status 0 when built, 69 when the packages or the sources cannot be had here (no network,
# no root: one line says which), 1 when the build itself fails.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
TESTS=ON
case ${1:-} in
  --no-tests) TESTS=OFF ;;
  "") ;;
  *) echo "usage: $0 [--no-tests]" >&2; exit 2 ;;
esac
"$ROOT/scripts/install-packages.sh" windows || {
  echo "build-windows: the 'windows' packages could not be installed" >&2
  exit 69
}

OUT=${ZEPHORANDULE_WINDOWS_BUILD:-$ROOT/build/windows}
DEPS=$OUT/deps
PREFIX=$DEPS/prefix
JOBS=$(jobs_count)
[ "$JOBS" -gt 6 ] && JOBS=6
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
mkdir -p "$DEPS"

# The private apt state: the system's own lists of archives as source lists.
apt_private() {
  apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$DEPS/apt/sources.list.d" \
    -o Dir::State::Lists="$DEPS/apt/lists" -o Dir::Cache="$DEPS/apt/cache" -q "$@"
}
apt_cache_private() {
  apt-cache -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$DEPS/apt/sources.list.d" \
    -o Dir::State::Lists="$DEPS/apt/lists" -o Dir::Cache="$DEPS/apt/cache" -q "$@"
}
private_sources() {
  mkdir -p "$DEPS/apt/sources.list.d" "$DEPS/apt/lists/partial" "$DEPS/apt/cache/archives/partial"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$DEPS/apt/sources.list.d/$(basename "$f")"
  done
  if [ -s /etc/apt/sources.list ]; then
    sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$DEPS/apt/sources.list.d/system.list"
  fi
  apt_private update >/dev/null
}

# Fetches and unpacks source package $1 into $DEPS/src/$1 (once). The newest revision first;
# when its files answer 404 (a security revision not mirrored yet), the one before it.
fetch_source() {
  local pkg=$1 dir=$DEPS/src/$1
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  local versions v
  mapfile -t versions < <(apt_cache_private showsrc "$pkg" | sed -n 's/^Version: //p' |
    sort -u | sort -r -V)
  [ ${#versions[@]} -gt 0 ] || { echo "build-windows: no source package $pkg in the archive lists" >&2; return 1; }
  for v in "${versions[@]}"; do
    if (cd "$dir" && apt_private source --download-only "$pkg=$v" >"$dir/fetch.log" 2>&1); then
      (cd "$dir" && dpkg-source --no-check -x ./*.dsc tree >/dev/null)
      touch "$dir/.unpacked"
      echo "build-windows: $pkg $v"
      return 0
    fi
    echo "build-windows: $pkg $v could not be fetched ($(grep -m1 -oE '(404|403|410|50[0-9]) +[A-Za-z ]+' "$dir/fetch.log" || echo "see $dir/fetch.log")); trying the revision before it" >&2
    rm -f "$dir"/*.dsc "$dir"/*.tar.* "$dir"/*.diff.gz
  done
  echo "build-windows: no revision of $pkg could be fetched" >&2
  return 1
}

# Builds an unpacked CMake source tree for mingw into $PREFIX (once).
build_dep() {
  local name=$1
  shift
  [ -f "$DEPS/$name.built" ] && return 0
  local started=$SECONDS
  cmake -S "$DEPS/src/$name/tree" -B "$DEPS/build-$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" >"$DEPS/build-$name.log"
  cmake --build "$DEPS/build-$name" -j"$JOBS" >>"$DEPS/build-$name.log"
  cmake --install "$DEPS/build-$name" >>"$DEPS/build-$name.log"
  touch "$DEPS/$name.built"
  echo "build-windows: $name built for mingw in $((SECONDS - started)) s"
}

if [ ! -f "$DEPS/libsdl2.built" ] || [ ! -f "$DEPS/libpng1.6.built" ]; then
  if ! private_sources || ! fetch_source libpng1.6 || ! fetch_source libsdl2; then
    echo "build-windows: the SDL2 and libpng sources could not be fetched from Debian's archive" >&2
    exit 69
  fi
fi
build_dep libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_TOOLS=OFF -DZLIB_ROOT=/usr/x86_64-w64-mingw32
# Video and events only: no audio, haptics or sensors; one static library.
build_dep libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_AUDIO=OFF \
  -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF \
  -DSDL_MISC=OFF -DSDL_HIDAPI=OFF -DSDL_RENDER_D3D=OFF -DSDL_VULKAN=OFF -DSDL2_DISABLE_SDL2MAIN=ON

started=$SECONDS
cmake -S "$ROOT" -B "$OUT/game" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DZEPHORANDULE_WINDOWS_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DZEPHORANDULE_WERROR=ON -DZEPHORANDULE_TESTS="$TESTS" -DGTEST_SOURCE=/usr/src/googletest \
  >"$OUT/configure.log"
cmake --build "$OUT/game" -j"$JOBS"
echo "build-windows: the game built in $((SECONDS - started)) s: $OUT/game/zephorandule.exe"
