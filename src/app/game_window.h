// The game's window as the player chose it: the settings file and the command line combined,
// and the settings remembered when the window closes.
#pragma once
#include <memory>
#include <string>

#include "app/options.h"
#include "host/sdl/sdl_host.h"

namespace zp {

// Opens the window for playing, recording or replaying: the settings file's choices (a damaged
// or unreadable file is reported on stderr in one line and ignored), overridden by the command
// line's. When the window closes (or the game hands over to a launcher), its fullscreen state, its
// size and the options in use are written back to the file (a failure is reported on stderr in one
// line). Without a window, returns nullptr and sets error as SdlHost::Open does.
std::unique_ptr<SdlHost> OpenGameWindow(const Options& options, std::string& error);

}  // namespace zp
