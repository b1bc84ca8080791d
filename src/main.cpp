// The game executable: the platform's start-up over a real window, then the program flow; or a
// game recorded into a demo, or a demo replayed (options.h lists the command line).
#include <cstdio>
#include <memory>
#include <string>

#include "demo_commands.h"
#include "game/game.h"
#include "game_window.h"
#include "host/sdl/sdl_host.h"
#include "options.h"
#include "platform/machine.h"

namespace {

int Play(const zp::Options& options) {
  std::string error;
  std::unique_ptr<zp::SdlHost> host = zp::OpenGameWindow(options, error);
  if (!host) {
    std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
    return zp::kExitNoWindow;
  }
  zp::Machine machine(*host);
  zp::InstallMachine(&machine);
  try {
    RunProgram();
  } catch (const zp::ProgramExit& e) {
    return e.status;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zp::Options options;
  if (const int status = zp::ParseCommandLine(argc, argv, options); status >= 0) return status;
  switch (options.mode) {
    case zp::Options::Mode::kRecord: return zp::RecordGame(options);
    case zp::Options::Mode::kReplay: return zp::ReplayGame(options);
    case zp::Options::Mode::kPlay: break;
  }
  return Play(options);
}
