#!/usr/bin/env bash
# Replays a regression demo headless and compares the hashes of its pictures with the expected
# ones in NAME.hashes. A replay that diverges from the demo (status 65) or a picture that
# differs fails, naming the moment.
# Usage: tests/demos/check-demo.sh EXE NAME
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: $0 EXE NAME}
name=${2:?usage: $0 EXE NAME}
demo="$here/$name.demo" hashes="$here/$name.hashes"
for f in "$demo" "$hashes"; do
  [ -f "$f" ] || { echo "FAIL: no $f"; exit 1; }
done

moments=$(sed -n 's/^at \([0-9.]*\) .*/\1/p' "$hashes" | paste -sd, -)
args=(--replay "$demo" --headless)
[ -n "$moments" ] && args+=(--at "$moments")
err=$(mktemp)
# The program's settings live in a folder of the check's own, never in the player's.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -f "$err"; rm -rf "$XDG_CONFIG_HOME"' EXIT
got=$("$exe" "${args[@]}" 2>"$err")
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "FAIL: $name: the replay ended with status $rc: $(cat "$err")"
  exit 1
fi
want=$(grep -v '^#' "$hashes")
if [ "$got" != "$want" ]; then
  echo "FAIL: $name: pictures differ from $hashes (expected < > replayed):"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
  echo "If the change of the picture is intended: tests/demos/update-hashes.sh EXE $name"
  exit 1
fi
echo "ok: $name: $(grep -c '^at ' <<<"$want") moments and the last picture as expected; $(cat "$err")"
