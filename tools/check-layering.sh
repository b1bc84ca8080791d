#!/usr/bin/env bash
# Checks the one-way dependencies between the layers, from the #include lines of the sources:
#   game -> shared, blockstore -> platform <- hosts, SDL only inside src/host/sdl (there only
#   through sdl_library.h, the table of the functions of the SDL loaded at run time) and
#   emscripten only inside src/host/web (and the page's entry point, src/app/web_main.cpp).
# Two small libraries beside the layers serve the hosts only: src/image (PNG writing, which
# includes nothing of the project) and src/hostkit (plain host-side code such as the pointer
# mapping and the launcher, which knows platform/types.h and platform/host.h at most). A host
# may include them; nothing else of src/ may but the executables' layer, and they include no
# host. Starting a program is a host's job (Host::StartProgram): the platform includes no system
# header that reads directories or starts programs.
# The executables' layer, src/app, joins a host to the machine: it may use every layer, and
# nothing of the others uses it; its settings file knows no host.
# Usage: check-layering.sh [PROJECT_ROOT]. Prints every violation; exit status 1 when any.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || { echo "check-layering: cannot enter $root"; exit 2; }

violations=0
report() {
  echo "$1: $2"
  violations=$((violations + 1))
}

# The quoted project includes of a file, one a line ("platform/host.h").
project_includes() {
  sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$1"
}
# True when the file includes an SDL header, in either form.
includes_sdl() {
  grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2/)?SDL[^>"]*[>"]' "$1"
}

# True when the file includes a system header for reading directories or starting programs.
includes_process_headers() {
  grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(dirent\.h|unistd\.h|spawn\.h|sys/wait\.h)>' "$1"
}

# True when the file includes an emscripten header (emscripten.h, emscripten/...).
includes_emscripten() {
  grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]emscripten[/.]' "$1"
}

sources() {
  find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) 2>/dev/null | sort
}

# SDL: only the real-window host includes it.
while IFS= read -r f; do
  case "$f" in src/host/sdl/*) continue ;; esac
  if includes_sdl "$f"; then report "$f" "includes SDL; only src/host/sdl/ may"; fi
done < <(sources src tests bench tools)

# Inside the window's host only sdl_library.h includes SDL: the rest calls SDL through its table
# (the game is not linked to SDL, which is loaded when a window opens).
while IFS= read -r f; do
  [ "$f" = src/host/sdl/sdl_library.h ] && continue
  if includes_sdl "$f"; then
    report "$f" "includes SDL itself; only src/host/sdl/sdl_library.h may (include that instead)"
  fi
done < <(sources src/host/sdl)

# emscripten: only the web host includes it.
while IFS= read -r f; do
  case "$f" in src/host/web/* | src/app/web_main.cpp) continue ;; esac
  if includes_emscripten "$f"; then report "$f" "includes emscripten; only src/host/web/ may"; fi
done < <(sources src tests bench tools)

# The platform starts no program and reads no directory: the hosts do (Host::StartProgram).
while IFS= read -r f; do
  if includes_process_headers "$f"; then
    report "$f" "includes a directory or process header; starting a program is a host's (Host::StartProgram)"
  fi
done < <(sources src/platform)

# Each layer of src/ and what it may include of the others.
while IFS= read -r f; do
  layer=${f#src/}
  layer=${layer%%/*}
  host=""
  if [ "$layer" = host ]; then
    host=${f#src/host/}
    host=${host%%/*}
  fi
  while IFS= read -r inc; do
    case "$inc" in
      app/*)
        if [ "$layer" != app ]; then
          report "$f" "includes $inc; nothing uses the executables' layer"
          continue
        fi ;;
    esac
    case "$layer" in
      app)
        case "$f:$inc" in
          src/app/settings.*:host/*) report "$f" "includes $inc; the settings file knows no host" ;;
        esac ;;
      platform)
        case "$inc" in
          platform/*) ;;
          *) report "$f" "includes $inc; the platform uses nothing above it" ;;
        esac ;;
      blockstore)
        case "$inc" in
          platform/* | blockstore/*) ;;
          *) report "$f" "includes $inc; the block store uses only the platform" ;;
        esac ;;
      shared)
        case "$inc" in
          platform/* | shared/*) ;;
          *) report "$f" "includes $inc; the shared module uses only the platform" ;;
        esac ;;
      game)
        case "$inc" in
          host/*) report "$f" "includes $inc; the game never reaches a host" ;;
          image/* | hostkit/*) report "$f" "includes $inc; only hosts use image/ and hostkit/" ;;
        esac ;;
      image)
        case "$inc" in
          image/*) ;;
          *) report "$f" "includes $inc; the PNG library includes nothing of the project" ;;
        esac ;;
      hostkit)
        case "$inc" in
          hostkit/* | platform/types.h | platform/host.h) ;;
          *) report "$f" "includes $inc; the host kit knows only platform/types.h and platform/host.h" ;;
        esac ;;
      host)
        case "$inc" in
          platform/host.h | platform/types.h) ;;
          "host/$host/"*) ;;
          image/* | hostkit/*) ;;
          platform/*) report "$f" "includes $inc; a host knows only platform/host.h and platform/types.h" ;;
          host/*) report "$f" "includes $inc; a host includes nothing of another host" ;;
          *) report "$f" "includes $inc; a host knows only platform/host.h and platform/types.h" ;;
        esac ;;
    esac
  done < <(project_includes "$f")
done < <(sources src/platform src/blockstore src/shared src/game src/image src/hostkit src/host src/app)

if [ "$violations" -gt 0 ]; then
  echo "layering: $violations violation(s)"
  exit 1
fi
echo "layering: game -> shared, blockstore -> platform <- hosts (with image, hostkit) <- app holds; SDL only in src/host/sdl (through sdl_library.h); emscripten only in src/host/web"
