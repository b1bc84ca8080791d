# Shared set-up of the play and test commands: packages, then a configured build tree.
# Sourced by play.sh and test.sh; expects ROOT to be the project's root.

# Installs the Debian packages given that are not installed yet: through apt-get as root, or
# through sudo; otherwise prints the exact command to run and fails.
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
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  "${apt[@]}" update -q >/dev/null &&
    "${apt[@]}" install -y -q "${missing[@]}" >/dev/null || {
      echo "Could not install: ${missing[*]}. As root, run:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      return 1
    }
}

BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils lintian desktop-file-utils appstream man-db dpkg-dev file libgtk-3-bin python3-gi xauth)

jobs_count() { nproc 2>/dev/null || echo 2; }
