#!/usr/bin/env bash
# Checks tools/check-format.sh: a source laid out otherwise than .clang-format says fails it, by
# name, in each place it covers (tracked, new, a header); the generated font is left alone.
# Usage: check_format_test.sh [project root]   (default: the checkout holding this script)
set -u
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd) || exit 1
check="$root/tools/check-format.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_check_format.XXXXXX") || { echo "FAIL: no temporary directory"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

good='int Twice(int v) { return 2 * v; }'
bad='int   Twice( int v ) {return 2*v;}'
put() {
  mkdir -p "$(dirname "$1")"
  printf '// A file.\n%s\n' "$2" >"$1"
}

# Each case fills a fresh checkout; $2 is the file that must be named ("" when it must pass).
run_case() {
  local name=$1 want=$2 dir="$work/$1" out status
  mkdir -p "$dir" && cd "$dir" || return
  git init -q . && cp "$root/.clang-format" . && put src/ok.cpp "$good" && git add .
  "case_$name"
  out=$(bash "$check" "$dir" 2>&1)
  status=$?
  if [ -z "$want" ]; then
    [ "$status" -eq 0 ] || fail "$name: the check failed: $out"
  elif [ "$status" -eq 0 ]; then
    fail "$name: $want passed the check"
  elif ! grep -qF "$want" <<<"$out"; then
    fail "$name: the check did not name $want: $out"
  fi
  cd "$work" || return
}
case_clean() { :; }
case_tracked() { put src/game/bad.cpp "$bad" && git add .; }
case_header() { put tests/support/bad.h "$bad" && git add .; }
case_not_added_yet() { put tools/new.cpp "$bad"; }
case_generated_font() { put src/platform/font_vga16.cpp "$bad" && git add .; }

run_case clean ""
run_case tracked src/game/bad.cpp
run_case header tests/support/bad.h
run_case not_added_yet tools/new.cpp
run_case generated_font ""

# And the project itself is laid out.
out=$(bash "$check" "$root" 2>&1) || fail "the project: $out"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "check-format: every planted misformatting caught, the font left alone, the project laid out"
