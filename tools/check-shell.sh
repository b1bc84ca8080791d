#!/usr/bin/env bash
# Runs shellcheck over every shell script of a git checkout and fails with its findings.
# Usage: tools/check-shell.sh [checkout]   (default: the one holding this script)
# The scripts are the files git knows of (tracked, or new and not ignored) that are named *.sh or
# *.bash or start with a sh, bash, dash or ksh shebang. Files they source are followed from each
# script's own directory. Exit 0 when all are clean, 1 on findings or when nothing can be checked.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" 2>/dev/null || { echo "no directory $root"; exit 1; }
if ! command -v shellcheck >/dev/null 2>&1; then
  echo "shellcheck is not installed (scripts/install-packages.sh test installs it)"
  exit 1
fi
if ! why=$(git rev-parse --is-inside-work-tree 2>&1); then
  echo "cannot list the files of $PWD with git: $why"
  exit 1
fi

# True when file $1 is a shell script: by its name, else by its first line.
is_shell_script() {
  local first=""
  case $1 in *.sh | *.bash) return 0 ;; esac
  IFS= read -r -n 200 first <"$1" 2>/dev/null
  [[ $first =~ ^#!.*[/[:space:]](ba|da|k)?sh([[:space:]]|$) ]]
}

scripts=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && is_shell_script "$f" && scripts+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard | sort -zu)
if [ ${#scripts[@]} -eq 0 ]; then
  echo "no shell script found in $PWD"
  exit 1
fi
if ! shellcheck --norc --external-sources --source-path=SCRIPTDIR --color=never -- "${scripts[@]}"
then
  echo "shellcheck: findings above, in ${#scripts[@]} scripts checked"
  exit 1
fi
echo "shellcheck: ${#scripts[@]} scripts clean"
