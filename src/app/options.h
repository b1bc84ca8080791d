// The game executable's command line: playing, recording a demo, replaying one, and the
// window's options.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/settings.h"

namespace zp {

struct Options {
  enum class Mode { kPlay, kRecord, kReplay };
  Mode mode = Mode::kPlay;
  std::string demo;                  // --record FILE, --replay FILE
  bool force = false;                // --force: --record or --convert may replace a file
  bool headless = false;             // --headless
  std::vector<uint64_t> moments_us;  // --at, microseconds into the demo, in the order given
  std::string frames_dir;            // --frames DIR
  std::string convert_to;            // --convert FILE
  // The window's options given (--fullscreen, --scale ...); they win over the settings file.
  WindowChoices window;
};

// Reads the command line into `options`. Returns -1 to go on, or the status to exit with at
// once: 0 after --help or --version (printed on stdout), kExitCommandLine after a wrong command
// line (one line on stderr).
int ParseCommandLine(int argc, char** argv, Options& options);

}  // namespace zp
