#!/usr/bin/env bash
# Checks that every C++ source of a git checkout is laid out as its .clang-format says.
# Usage: tools/check-format.sh [checkout]   (default: the one holding this script)
# The sources are the files git knows of (tracked, or new and not ignored) named *.cpp or *.h,
# but the generated font (src/platform/font_vga16.cpp, written by tools/psf-to-cpp.py). Prints
# each file that differs and how to mend it; exit 0 when all are laid out, 1 otherwise or when
# nothing can be checked.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" 2>/dev/null || { echo "no directory $root"; exit 1; }
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed (scripts/install-packages.sh build installs it)"
  exit 1
fi
if ! why=$(git rev-parse --is-inside-work-tree 2>&1); then
  echo "cannot list the files of $PWD with git: $why"
  exit 1
fi
[ -f .clang-format ] || { echo "no .clang-format in $PWD"; exit 1; }

sources=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && [ "$f" != src/platform/font_vga16.cpp ] && sources+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -zu)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no C++ source found in $PWD"
  exit 1
fi
bad=()
for f in "${sources[@]}"; do
  clang-format --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not laid out as .clang-format says: %s\n' "${bad[@]}"
  echo "${#bad[@]} of ${#sources[@]} sources differ; mend them with: clang-format -i FILE"
  exit 1
fi
echo "clang-format: ${#sources[@]} sources laid out"
