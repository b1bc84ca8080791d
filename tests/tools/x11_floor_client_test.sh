#!/usr/bin/env bash
# Command-line checks of tools/x11_floor_client.cpp without an X server: a wrong command line is
# refused with status 64 and the usage, a display that cannot be opened with status 1, each with
# one line on stderr and within seconds (a client that started anyway would wait forever).
# Usage: x11_floor_client_test.sh CLIENT
set -u
client=${1:?usage: $0 CLIENT}
[ -x "$client" ] || { echo "FAIL: $client is not built"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# CASE: the DISPLAY given ("-" for none at all), then the arguments (words, '' an empty one); the
# status wanted; what stderr's one line must hold. The display :65000 has no server (the private
# servers of the tests and tools take the lowest free numbers).
cases=(
  "-|--bogus;64;usage: x11_floor_client [--busy]"
  ":65000|-busy;64;usage: x11_floor_client [--busy]"
  "-|--busy --busy;64;usage: x11_floor_client [--busy]"
  "-|--busy extra;64;usage: x11_floor_client [--busy]"
  "-|'';64;usage: x11_floor_client [--busy]"
  "-|--BUSY;64;usage: x11_floor_client [--busy]"
  "-|;1;x11_floor_client: cannot open the display"
  "-|--busy;1;x11_floor_client: cannot open the display"
  "|;1;x11_floor_client: cannot open the display"
  ":65000|--busy;1;x11_floor_client: cannot open the display"
)
for c in "${cases[@]}"; do
  IFS=';' read -r line want words <<<"$c"
  display=${line%%|*} argline=${line#*|}
  args=()
  eval "args=($argline)"
  if [ "$display" = - ]; then
    err=$(env -u DISPLAY timeout 10 "$client" "${args[@]}" 2>&1 >/dev/null)
  else
    err=$(env DISPLAY="$display" timeout 10 "$client" "${args[@]}" 2>&1 >/dev/null)
  fi
  status=$?
  [ "$status" -eq "$want" ] || fail "'$line' gave status $status, not $want: $err"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "'$line' wrote more than one line: $err"
  [[ $err == *"$words"* ]] || fail "'$line' does not say '$words': $err"
done
[ "$failed" -eq 0 ] && echo "PASS: ${#cases[@]} command lines"
exit "$failed"
