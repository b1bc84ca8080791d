#!/usr/bin/env bash
# Checks tools/check-shell.sh: each kind of script it must cover fails it with the finding shown,
# what it must leave alone is left alone, and the project's own scripts pass.
# Usage: check_shell_test.sh [project root]   (default: the checkout holding this script)
set -u
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd) || exit 1
check="$root/tools/check-shell.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_check_shell.XXXXXX") || { echo "FAIL: no temporary directory"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The one fault of the bad scripts: an unquoted variable (SC2086).
bad_line="echo \$1"
good_line="echo \"\$1\""
# Writes file $1 (folders made as needed) with a first line $2 and the line $3.
put() {
  mkdir -p "$(dirname "$1")"
  printf '%s\n%s\n' "$2" "$3" >"$1"
}

# Each case fills the git checkout it is run in; a comment says what it shows.
# A script named *.sh.
case_by_sh_name() { put tools/bad.sh '#!/bin/sh' "$bad_line" && git add .; }
# A sourced library with no shebang, named *.bash.
case_by_bash_name() { put tests/lib.bash '# helpers' "$bad_line" && git add .; }
# A script without an extension, known by its shebang through env.
case_by_env_shebang() { put .ci/run '#!/usr/bin/env bash' "$bad_line" && git add .; }
# A script without an extension and with an option on its shebang line.
case_by_shebang_option() { put bin/go '#!/bin/bash -e' "$bad_line" && git add .; }
# A new script, not added to git yet.
case_new_script() { put new.sh '#!/bin/sh' "$good_line" && git add . && put later.sh '#!/bin/sh' "$bad_line"; }
# One bad script among clean ones.
case_one_of_many() {
  put a.sh '#!/bin/sh' "$good_line" && put b/c.sh '#!/bin/sh' "$bad_line" &&
    put d.bash '#!/usr/bin/env bash' "$good_line" && git add .
}
# A clean script.
case_clean() { put tools/ok.sh '#!/bin/sh' "$good_line" && git add .; }
# A bad script in an ignored folder, as a build tree writes them, is not checked.
case_ignored() {
  case_clean && printf '/build/\n' >.gitignore && put build/gen.sh '#!/bin/sh' "$bad_line"
}
# Scripts in other languages, which shellcheck could not parse, are not checked.
case_other_languages() {
  case_clean && put tools/conv '#!/usr/bin/env python3' 'print(open(1).read())' &&
    put tools/zrun '#!/bin/zsh' "print -r -- \${(q)1}" && git add .
}
# No shell script at all: nothing was checked, which is not a pass.
case_no_script() { put README '# about' 'nothing to run' && git add .; }

# name | expected status | a line the output must hold (extended regex) | another one
cases=(
  "by_sh_name|1|^In tools/bad.sh line 2:|SC2086"
  "by_bash_name|1|^In tests/lib.bash line 2:|SC2086"
  "by_env_shebang|1|^In .ci/run line 2:|SC2086"
  "by_shebang_option|1|^In bin/go line 2:|SC2086"
  "new_script|1|^In later.sh line 2:|findings above, in 2 scripts checked"
  "one_of_many|1|^In b/c.sh line 2:|findings above, in 3 scripts checked"
  "clean|0|^shellcheck: 1 scripts clean$|^shellcheck: 1 scripts clean$"
  "ignored|0|^shellcheck: 1 scripts clean$|^shellcheck: 1 scripts clean$"
  "other_languages|0|^shellcheck: 1 scripts clean$|^shellcheck: 1 scripts clean$"
  "no_script|1|^no shell script found in |^no shell script found in "
)
for row in "${cases[@]}"; do
  IFS='|' read -r name want line1 line2 <<<"$row"
  dir="$work/$name"
  mkdir -p "$dir"
  if ! (cd "$dir" && git init -q && "case_$name") >"$work/$name.setup" 2>&1; then
    fail "$name: could not set up: $(cat "$work/$name.setup")"
    continue
  fi
  out=$("$check" "$dir" 2>&1)
  status=$?
  if [ "$status" != "$want" ]; then
    fail "$name: status $status, want $want; output: $out"
  elif ! grep -qE -- "$line1" <<<"$out" || ! grep -qE -- "$line2" <<<"$out"; then
    fail "$name: output lacks /$line1/ or /$line2/: $out"
  else
    echo "ok: $name: status $status"
  fi
done

# A folder that is not a git checkout: a clear message, not a pass over nothing.
mkdir -p "$work/not_git"
put "$work/not_git/bad.sh" '#!/bin/sh' "$bad_line"
out=$(cd / && "$check" "$work/not_git" 2>&1)
status=$?
if [ "$status" = 1 ] && grep -q "^cannot list the files of .* with git" <<<"$out"; then
  echo "ok: not_git: status 1"
else
  fail "not_git: status $status; output: $out"
fi

# The project's own scripts.
out=$("$check" "$root" 2>&1)
status=$?
if [ "$status" = 0 ]; then
  echo "ok: the project's scripts pass: $(tail -n 1 <<<"$out")"
else
  fail "the project's scripts: status $status; output: $out"
fi

[ "$failures" -eq 0 ] || exit 1
echo PASS
