#!/usr/bin/env bash
# Fails when any source file outside src/host/ includes an SDL header.
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/)?SDL' \
         --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
         src tests bench tools 2>/dev/null | grep -v '^src/host/' || true)
if [ -n "$hits" ]; then
  echo "SDL is included outside src/host/:"
  echo "$hits"
  exit 1
fi
echo "no SDL include outside src/host/"
