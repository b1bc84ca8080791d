// The game executable: the platform's start-up over a real window, then the program flow.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/game.h"
#include "host/sdl/sdl_host.h"
#include "platform/machine.h"

namespace {

constexpr const char* kUsage =
    "Usage: zephorandule [--help | --version]\n"
    "\n"
    "Pick the six round pieces off the floor and drop each into the hole of its size.\n"
    "Click a piece to pick it up, move the mouse to carry it, click over its hole to drop it.\n"
    "Esc quits and hands over to the program \"menu\" in the current directory.\n"
    "F11 or Alt+Enter toggles fullscreen.\n"
    "\n"
    "Exit status: 0 after the window was closed, 1 when \"menu\" could not be started,\n"
    "2 when no window could be opened, 64 on a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("zephorandule %s\n", ZEPHORANDULE_VERSION);
      return 0;
    }
    std::fprintf(stderr, "zephorandule: unknown argument '%s' (try --help)\n", argv[1]);
    return 64;
  }
  std::string error;
  std::unique_ptr<zp::SdlHost> host = zp::SdlHost::Open(error);
  if (!host) {
    std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
    return 2;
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
