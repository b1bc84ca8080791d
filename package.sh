#!/usr/bin/env bash
# Builds the packages of ZEPHORANDULE: a plain Release tree in build/package (Debian's hardening
# flags, installed under /usr), then with CPack in build/package/packages
# zephorandule_VERSION_ARCH.deb, zephorandule-VERSION-1.ARCH.rpm and
# zephorandule-VERSION-linux-ARCH.tar.gz; and the web page, built by web.sh in a tree of its own
# (build/package/web), as zephorandule-web-VERSION.zip: its site folder, whatever files it
# holds, below one folder zephorandule-web-VERSION/.
# Usage: package.sh [--no-web] [CMAKE_ARGUMENT...]
# The cmake arguments go to the Release tree's configure step (for instance
# -DZEPHORANDULE_MAINTAINER='Name <address>'). Every package or none: when emscripten is missing
# and cannot be installed, package.sh says so in one line and ends with status 1 before building
# anything; --no-web leaves the .zip out on purpose, and says so. Exit status: 0 when every
# package asked for was made, 1 otherwise.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
web=1
cmake_args=()
for arg in "$@"; do
  if [ "$arg" = --no-web ]; then web=0; else cmake_args+=("$arg"); fi
done
"$ROOT/scripts/install-packages.sh" build package
if [ "$web" -eq 1 ] && ! { "$ROOT/scripts/install-packages.sh" web >/dev/null 2>&1 &&
                           command -v emcmake >/dev/null 2>&1; }; then
  echo "package.sh: emscripten's emcmake is missing and scripts/install-packages.sh web could not install it: no package made (--no-web makes the others without the web page's .zip)" >&2
  exit 1
fi

TREE="$ROOT/build/package"
OUT="$TREE/packages"
WEB_TREE="$TREE/web"
mkdir -p "$TREE"
log="$TREE/package.log"
cd "$ROOT"  # dpkg-buildflags maps the current folder out of the debugging paths
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

echo "Building the packages in build/package (log: $log)..."
if ! { cmake -S "$ROOT" -B "$TREE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
         -DZEPHORANDULE_SANITIZE=OFF -DZEPHORANDULE_TESTS=OFF -DZEPHORANDULE_BENCH=OFF \
         -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
         "${cmake_args[@]+"${cmake_args[@]}"}" &&
       cmake --build "$TREE" -j"$(jobs_count)" &&
       rm -f "$OUT"/*.deb "$OUT"/*.rpm "$OUT"/*.tar.gz "$OUT"/*.zip &&
       (cd "$TREE" && cpack -G "DEB;RPM;TGZ"); } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "Building the packages failed; the whole log is in $log" >&2
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TREE/CMakeCache.txt")

if [ "$web" -eq 1 ]; then
  echo "Building the web page in build/package/web (log: $WEB_TREE.log)..."
  name="zephorandule-web-$version"
  stage="$WEB_TREE/zip/$name"  # a site is plain files: none executable
  # The site folder from scratch: no file of an earlier build goes into the .zip.
  rm -rf "$WEB_TREE/site"
  if ! { "$ROOT/web.sh" --build-only --tree "$WEB_TREE" &&
         rm -rf "$WEB_TREE/zip" && mkdir -p "$stage" && cp -R "$WEB_TREE/site/." "$stage/" &&
         find "$stage" -type d -exec chmod 755 {} + && find "$stage" -type f -exec chmod 644 {} + &&
         (cd "$WEB_TREE/zip" && find "$name" -type f | LC_ALL=C sort >files &&
            cmake -E tar cf "$OUT/$name.zip" --format=zip --files-from=files); } >"$WEB_TREE.log" 2>&1
  then
    tail -n 30 "$WEB_TREE.log" >&2
    echo "Building the web page's .zip failed; the whole log is in $WEB_TREE.log" >&2
    exit 1
  fi
else
  echo "package.sh: --no-web: the web page's .zip is not made"
fi

shopt -s nullglob
for f in "$OUT"/*.deb "$OUT"/*.rpm "$OUT"/*.tar.gz "$OUT"/*.zip; do
  printf '%s  %s bytes\n' "${f#"$ROOT"/}" "$(stat -c %s "$f")"
done
deb=$(ls "$OUT"/*.deb)
echo "Installed size of the .deb: $(dpkg-deb -f "$deb" Installed-Size) KiB; depends on: $(dpkg-deb -f "$deb" Depends)"
