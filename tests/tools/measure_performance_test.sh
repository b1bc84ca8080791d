#!/usr/bin/env bash
# Command-line checks of tools/measure-performance.sh: every wrong command line or setting is
# refused with status 64 and one line on stderr, a missing build with status 1 and one line,
# before any X server or game is started.
# The builds named are folders of this test's own, with no game in them (or, for --compare, a
# stand-in that is never started): a check that let a wrong line through ends at the missing
# game, never in a measurement. Usage: measure_performance_test.sh CHECKOUT WORK_DIR
set -u
root=$1
work=$2/measure-performance-test
script="$root/tools/measure-performance.sh"
rm -rf "$work" && mkdir -p "$work/empty" "$work/stand-in" || exit 1
build="$work/empty"
printf '#!/bin/sh\nexit 99\n' >"$work/stand-in/zephorandule" && chmod +x "$work/stand-in/zephorandule"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: needs $tool"; exit 77; }
done
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# CASE: the environment words, then "|", then the arguments; the status wanted; a word the line
# must hold.
cases=(
  "| ;64;usage"
  "| --bogus $build;64;unknown option --bogus"
  "| --display;64;--display needs"
  "| --display '' $build;64;--display needs"
  "| --runs;64;--runs needs"
  "| --runs 0 $build;64;--runs must be"
  "| --runs 21 $build;64;--runs must be"
  "| --runs x $build;64;--runs must be"
  "| --compare;64;--compare needs"
  "| --no-floor;64;usage"
  "| --no-floor --bogus $build;64;unknown option --bogus"
  "| --no-floors $build;64;unknown option --no-floors"
  "| --no-floor $build $build $build;64;usage"
  "| $build $build $build;64;usage"
  "MEASURE_SECONDS=1 | $build;64;MEASURE_SECONDS"
  "MEASURE_SECONDS=51 | $build;64;MEASURE_SECONDS"
  "LAUNCHES=0 | $build;64;LAUNCHES"
  "LATENCY_MOVES=9 | $build;64;LATENCY_MOVES"
  "LATENCY_MOVES=5001 | $build;64;LATENCY_MOVES"
  "SYSCALL_SECONDS=0 | $build;64;SYSCALL_SECONDS"
  "MEASURE_ENV=oops | $build;64;MEASURE_ENV"
  "| /nonexistent-build;1;no build directory /nonexistent-build"
  "| $build;1;no game at $build/zephorandule"
  "| --no-floor $build;1;no game at $build/zephorandule"
  "| --pin --bogus $build;64;unknown option --bogus"
  "| --pins $build;64;unknown option --pins"
  "| --compare /nonexistent-other $work/stand-in;1;no build directory /nonexistent-other"
)
for c in "${cases[@]}"; do
  IFS=';' read -r line want words <<<"$c"
  envs=${line%%|*} argline=${line#*|}
  read -ra env_words <<<"$envs"
  args=()
  eval "args=($argline)"
  err=$(env "${env_words[@]}" timeout 30 bash "$script" "${args[@]}" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq "$want" ] || fail "'$line' gave status $status, not $want: $err"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "'$line' wrote more than one line: $err"
  [[ $err == *"$words"* ]] || fail "'$line' does not say '$words': $err"
done
# --pin with one core to give: refused before anything starts.
if command -v taskset >/dev/null 2>&1 && taskset -c 0 true 2>/dev/null; then
  err=$(taskset -c 0 timeout 30 bash "$script" --pin "$build" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "--pin on one core gave status $status, not 1: $err"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "--pin on one core wrote more than one line: $err"
  [[ $err == *"--pin needs two cores"* ]] || fail "--pin on one core does not say why: $err"
fi
[ "$failed" -eq 0 ] && echo "PASS: ${#cases[@]} command lines"
exit "$failed"
