#!/usr/bin/env bash
# The layering check fails on trees broken on purpose, one break at a time, and passes on the
# unbroken copy. Usage: check_layering_test.sh PROJECT_ROOT WORK_DIR
set -u
root=$1
work=$2/layering-test
check="$root/tools/check-layering.sh"
failed=0

fresh_copy() {
  rm -rf "$work" && mkdir -p "$work"
  cp -r "$root/src" "$work/src"
}

fresh_copy
if ! out=$(bash "$check" "$work"); then
  echo "FAIL: the unbroken copy does not pass:"
  echo "$out"
  failed=1
fi

# Each break: a file, the line added at its top, and the words the report must show.
breaks=(
  'src/host/headless/headless_host.cpp|#include "platform/machine.h"|includes platform/machine.h'
  'src/host/sdl/sdl_host.cpp|#include "platform/display.h"|includes platform/display.h'
  'src/game/flow.cpp|#include "host/sdl/sdl_host.h"|the game never reaches a host'
  'src/shared/pointer.cpp|#include "host/headless/headless_host.h"|includes host/headless'
  'src/blockstore/blockstore.cpp|#include "game/game.h"|the block store uses only the platform'
  'src/platform/machine.cpp|#include "shared/pointer.h"|the platform uses nothing above it'
  'src/game/board.cpp|#include <SDL.h>|includes SDL'
  'src/host/sdl/presenter_sdl.cpp|#include <SDL.h>|only src/host/sdl/sdl_library.h may'
  'src/host/sdl/x11_loss.cpp|#include <SDL2/SDL_video.h>|only src/host/sdl/sdl_library.h may'
  'src/host/headless/headless_host.cpp|#include "host/sdl/sdl_host.h"|nothing of another host'
  'src/host/demo/recording_host.cpp|#include "host/sdl/sdl_host.h"|nothing of another host'
  'src/host/demo/replay_host.cpp|#include "platform/machine.h"|includes platform/machine.h'
  'src/game/flow.cpp|#include "host/web/web_host.h"|the game never reaches a host'
  'src/shared/numeric.cpp|#include "host/web/web_input.h"|includes host/web'
  'src/blockstore/blockstore.cpp|#include "host/web/web_host.h"|the block store uses only the platform'
  'src/host/web/web_host.cpp|#include "platform/machine.h"|includes platform/machine.h'
  'src/host/web/web_host.cpp|#include "host/sdl/scaler.h"|nothing of another host'
  'src/platform/machine.cpp|#include <emscripten/html5.h>|includes emscripten'
  'src/game/board.cpp|#include <emscripten.h>|includes emscripten'
  'src/host/sdl/sdl_host.cpp|#include <emscripten/em_js.h>|includes emscripten'
  'src/image/png.cpp|#include "platform/types.h"|the PNG library includes nothing of the project'
  'src/image/png.cpp|#include "host/headless/headless_host.h"|the PNG library includes nothing'
  'src/hostkit/pointer_map.h|#include "platform/machine.h"|the host kit knows only platform/types.h and platform/host.h'
  'src/hostkit/launcher.h|#include "platform/bios_area.h"|the host kit knows only platform/types.h and platform/host.h'
  'src/hostkit/launcher.h|#include "host/headless/headless_host.h"|the host kit knows only'
  'src/platform/machine.cpp|#include <dirent.h>|starting a program is a host'"'"'s'
  'src/platform/bios_area.cpp|#include <unistd.h>|starting a program is a host'"'"'s'
  'src/platform/services.cpp|#include <sys/wait.h>|starting a program is a host'"'"'s'
  'src/game/flow.cpp|#include "hostkit/launcher.h"|only hosts use image/ and hostkit/'
  'src/hostkit/pointer_map.h|#include "host/sdl/window_geometry.h"|the host kit knows only'
  'src/hostkit/pointer_map.h|#include <SDL.h>|includes SDL'
  'src/game/face.cpp|#include "image/png.h"|only hosts use image/ and hostkit/'
  'src/shared/pointer.cpp|#include "hostkit/pointer_map.h"|the shared module uses only the platform'
  'src/platform/mouse.cpp|#include "image/png.h"|the platform uses nothing above it'
  'src/game/flow.cpp|#include "app/options.h"|nothing uses the executables'"'"' layer'
  'src/platform/machine.cpp|#include "app/exit_status.h"|nothing uses the executables'"'"' layer'
  'src/host/sdl/sdl_host.cpp|#include "app/settings.h"|nothing uses the executables'"'"' layer'
  'src/hostkit/keys.h|#include "app/game_window.h"|nothing uses the executables'"'"' layer'
  'src/app/settings.h|#include "host/sdl/window_geometry.h"|the settings file knows no host'
  'src/app/settings.cpp|#include "host/headless/headless_host.h"|the settings file knows no host'
  'src/app/main.cpp|#include <emscripten.h>|includes emscripten'
  'src/app/options.cpp|#include <SDL.h>|includes SDL'
)
for b in "${breaks[@]}"; do
  IFS='|' read -r file line words <<<"$b"
  fresh_copy
  { echo "$line"; cat "$work/$file"; } >"$work/$file.new" && mv "$work/$file.new" "$work/$file"
  out=$(bash "$check" "$work")
  status=$?
  if [ "$status" -ne 1 ]; then
    echo "FAIL: '$line' in $file: status $status, not 1"
    failed=1
  elif ! grep -q "^$file: .*$words" <<<"$out"; then
    echo "FAIL: '$line' in $file: the report does not say '$words':"
    echo "$out"
    failed=1
  fi
done

rm -rf "$work"
[ "$failed" -eq 0 ] && echo "layering check: the tree passes and all ${#breaks[@]} breaks are caught"
exit "$failed"
