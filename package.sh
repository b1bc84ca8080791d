#!/usr/bin/env bash
# Builds the packages of ZEPHORANDULE: a plain Release tree in build/package (Debian's hardening
# flags, installed under /usr), then with CPack build/package/packages/zephorandule_VERSION_ARCH.deb
# and zephorandule-VERSION-linux-ARCH.tar.gz. Arguments are passed on to cmake's configure step
# (for instance -DZEPHORANDULE_MAINTAINER='Name <address>').
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-packages.sh" build package

TREE="$ROOT/build/package"
OUT="$TREE/packages"
mkdir -p "$TREE"
log="$TREE/package.log"
cd "$ROOT"  # dpkg-buildflags maps the current folder out of the debugging paths
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

echo "Building the packages in build/package (log: $log)..."
if ! { cmake -S "$ROOT" -B "$TREE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
         -DZEPHORANDULE_SANITIZE=OFF -DZEPHORANDULE_TESTS=OFF -DZEPHORANDULE_BENCH=OFF \
         -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" &&
       cmake --build "$TREE" -j"$(jobs_count)" &&
       rm -f "$OUT"/*.deb "$OUT"/*.tar.gz &&
       (cd "$TREE" && cpack -G "DEB;TGZ"); } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "Building the packages failed; the whole log is in $log" >&2
  exit 1
fi

for f in "$OUT"/*.deb "$OUT"/*.tar.gz; do
  printf '%s  %s bytes\n' "${f#"$ROOT"/}" "$(stat -c %s "$f")"
done
deb=$(ls "$OUT"/*.deb)
echo "Installed size of the .deb: $(dpkg-deb -f "$deb" Installed-Size) KiB; depends on: $(dpkg-deb -f "$deb" Depends)"
