#!/usr/bin/env bash
# The page's icons in src/host/web/icons are what the icon tool draws now: it draws them again
# into a temporary folder and each must be byte for byte the committed file.
# Usage: check-icons.sh MAKE_ICON ICON_DIR
set -uo pipefail
make_icon=$1
icons=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_icon" --web "$work/out" >/dev/null || { echo "FAIL: $make_icon --web failed"; exit 1; }
status=0
for n in 192 512; do
  if ! cmp -s "$work/out/icon-$n.png" "$icons/icon-$n.png"; then
    echo "FAIL: $icons/icon-$n.png is not what the icon tool draws; mend it with: $make_icon --web $icons"
    status=1
  fi
done
count=$(find "$work/out" -type f | wc -l)
[ "$count" -eq 2 ] || { echo "FAIL: the icon tool wrote $count files, not the two the page names"; status=1; }
# A folder that cannot be made: one line and status 1.
: >"$work/a-file"
"$make_icon" --web "$work/a-file/icons" >/dev/null 2>"$work/err"
got=$?
if [ "$got" -ne 1 ] || ! grep -q 'cannot write' "$work/err" || [ "$(wc -l <"$work/err")" -ne 1 ]; then
  echo "FAIL: --web into a folder below a file: status $got, said: $(cat "$work/err")"
  status=1
fi
[ "$status" -eq 0 ] && echo "the page's icons are the icon tool's"
exit "$status"
