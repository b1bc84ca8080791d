#!/usr/bin/env bash
# Writes the expected hashes of regression demos anew, from their replay headless: NAME.hashes
# beside NAME.demo holds the hash of the picture at a few moments and of the last picture. Run it
# after a change that is meant to change the picture (and only then): the diff of the .hashes
# files is the change, to look at before committing.
# Usage: tests/demos/update-hashes.sh EXE [NAME...]   (default: every NAME.demo here)
#   Moments are kept from the NAME.hashes there is; a demo without one gets six moments at
#   which the recording saw a new picture, spread evenly over them.
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: $0 EXE [NAME...]}
shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$here"/*.demo; do names+=("$(basename "$f" .demo)"); done
fi

err=$(mktemp)
trap 'rm -f "$err"' EXIT
status=0
for name in "${names[@]}"; do
  demo="$here/$name.demo" hashes="$here/$name.hashes"
  if [ ! -f "$demo" ]; then
    echo "$name: no $demo"
    status=1
    continue
  fi
  moments=""
  [ -f "$hashes" ] && moments=$(sed -n 's/^at \([0-9.]*\) .*/\1/p' "$hashes" | paste -sd, -)
  if [ -z "$moments" ]; then
    # Six of the moments at which the recording hashed a picture that differs from the one it
    # hashed before (a frame line hashes the picture as the program went to wait, at the time
    # of the wait line above it), spread evenly over them.
    moments=$(awk '
      /^wait / { t = $2 }
      /^frame / { if ($2 != last) m[n++] = t; last = $2 }
      END {
        for (k = 0; k < 6 && n > 0; k++) {
          i = int((k + 0.5) * n / 6)
          if (i != prev || k == 0) printf "%s%s", (k > 0 ? "," : ""), m[i]
          prev = i
        }
      }' t=0.000000 "$demo")
  fi
  args=(--replay "$demo" --headless)
  [ -n "$moments" ] && args+=(--at "$moments")
  if ! got=$("$exe" "${args[@]}" 2>"$err"); then
    echo "$name: the replay failed: $(cat "$err")"
    status=1
    continue
  fi
  {
    echo "# The pictures of $name.demo replayed headless: at moments of the game (seconds) and the last."
    echo "# Checked by tests/demos/check-demo.sh; after an intended change of the picture, write them"
    echo "# anew with: tests/demos/update-hashes.sh EXE $name"
    printf '%s\n' "$got"
  } >"$hashes"
  echo "$name: $(grep -c '^at ' "$hashes") moments and the last picture written to $hashes"
done
exit "$status"
