#!/usr/bin/env bash
# Command-line checks of the snapshot tool: it writes a board PNG, refuses bad command lines
# with status 64 and reports a path it cannot write with status 1.
# Usage: snapshot_test.sh SNAPSHOT_TOOL WORK_DIR
set -u
tool=$1
work=$2/snapshot-test
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A board, written.
out="$work/board.png"
if ! "$tool" "$out" --time-of-day 1234.5 --at 4; then fail "the snapshot exited $?"; fi
[ -s "$out" ] || fail "no PNG was written"

# Wrong command lines: status 64 each, nothing written.
bad_lines=(
  "--at"
  "--at 1e400"
  "--at x"
  "--at 0"
  "--time-of-day -1"
  "--time-of-day 86400"
  "--bogus"
  "b.png"
)
for line in "${bad_lines[@]}"; do
  read -ra args <<<"$line"
  "$tool" "$work/a.png" "${args[@]}" >/dev/null 2>&1
  status=$?
  [ "$status" -eq 64 ] || fail "'$line' gave status $status, not 64"
done
"$tool" >/dev/null 2>&1
status=$?
[ "$status" -eq 64 ] || fail "no arguments gave status $status, not 64"
[ -e "$work/a.png" ] && fail "a wrong command line wrote a file"

# An unwritable path: one message naming it, status 1.
message=$("$tool" /nonexistent-dir/x.png 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "an unwritable path gave status $status, not 1"
case "$message" in
  *"cannot write"*) ;;
  *) fail "an unwritable path said: $message" ;;
esac

[ "$failed" -eq 0 ] && echo "snapshot command line: all checks passed"
exit "$failed"
