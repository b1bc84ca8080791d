#!/usr/bin/env bash
# Installs the Debian packages of the named sets that are not installed yet: everything the
# project installs is listed here. Usage: scripts/install-packages.sh SET...
# (SET: build, package, fuzz, test, web, webtest, windows)
set -euo pipefail

# To build and play the game (play.sh).
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libx11-dev libpng-dev)
# To build and run the fuzz target (tools/fuzz.sh): clang and its libFuzzer and sanitizer
# runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# To build the .deb, .rpm and .tar.gz (package.sh): dpkg-shlibdeps and dpkg-buildflags, rpmbuild
# (CPack's .rpm generator; its find-requires computes the .rpm's dependencies), and file,
# with which CPack's .deb generator finds the ELF files.
PACKAGE_PACKAGES=(dpkg-dev file rpm)
# To build and run the tests as well (test.sh): GoogleTest, Google Benchmark, a private X
# server with xdotool and screenshots, libXdamage's headers for the end-to-end pointer meter
# (and libXext's and libXi's for the floor client it is read against), a small window manager (openbox) for the fullscreen and
# close-button checks, a Wayland compositor (weston, nested in the X server) for the Wayland
# checks, shellcheck and clang-format, and the package checks
# (lintian, the desktop-entry, AppStream and manual-page validators, gtk-launch; rpm, rpm2cpio,
# cpio and rpmlint for the .rpm).
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils
  libxdamage-dev libxext-dev libxi-dev weston shellcheck clang-format lintian desktop-file-utils appstream man-db dpkg-dev file
  libgtk-3-bin python3-gi xauth openbox rpm rpm2cpio cpio rpmlint "${FUZZ_PACKAGES[@]}")

# To build and serve the web page (web.sh): emscripten (its own clang, binaryen and node
# tools), cmake and make for its build tree, node for the local server.
WEB_PACKAGES=(cmake make emscripten nodejs)
# To run the browser tests as well (tests/web): Chromium, driven by playwright-core from npm,
# and npm itself unless a node installation brought its own.
WEBTEST_PACKAGES=(chromium)
command -v npm >/dev/null 2>&1 || WEBTEST_PACKAGES+=(npm)
# To cross-build, test and package the Windows game (scripts/build-windows.sh): mingw-w64 (its
# -posix compilers, windres), zlib for mingw, dpkg-source for the SDL2 and libpng sources, wine
# to run the tests and the installer, NSIS for the installer, zip, unzip, file and python3 to
# make and check the packages, and the X server, window manager and xdotool of the window test.
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev dpkg-dev
  wine wine64 nsis zip unzip file python3 xvfb xdotool openbox x11-utils imagemagick googletest)

usage() {
  echo "usage: $0 SET...   (SET: build, package, fuzz, test, web, webtest, windows)" >&2
  exit 2
}

# Installs the packages given that are not installed yet: through apt-get as root, or through
# sudo; otherwise prints the exact command to run and fails. Silent when none is missing.
# Recommended packages come along, as with a plain apt-get install.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "These packages are missing and this user cannot install them. As root, run:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      return 1
    fi
  fi
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "No apt-get here. Install these packages (or their equivalents) and try again: ${missing[*]}" >&2
    return 1
  fi
  echo "Installing missing packages: ${missing[*]}"
  # env, not an assignment before apt-get: sudo would drop DEBIAN_FRONTEND from the environment.
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  if ! { "${apt[@]}" update -q >/dev/null && "${apt[@]}" install -y -q "${missing[@]}" >/dev/null; }
  then
    echo "Could not install: ${missing[*]}. As root, run:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

[ $# -gt 0 ] || usage
wanted=()
for set in "$@"; do
  case $set in
    build) wanted+=("${BUILD_PACKAGES[@]}") ;;
    package) wanted+=("${PACKAGE_PACKAGES[@]}") ;;
    fuzz) wanted+=("${FUZZ_PACKAGES[@]}") ;;
    test) wanted+=("${TEST_PACKAGES[@]}") ;;
    web) wanted+=("${WEB_PACKAGES[@]}") ;;
    webtest) wanted+=("${WEB_PACKAGES[@]}" "${WEBTEST_PACKAGES[@]}") ;;
    windows) wanted+=("${WINDOWS_PACKAGES[@]}") ;;
    *) echo "unknown package set '$set'" >&2; usage ;;
  esac
done
ensure_packages "${wanted[@]}"
