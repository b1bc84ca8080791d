// The exit statuses of the game executable, one meaning each: the one table (the README, --help
// and the manual page list the same; the package check compares them).
#pragma once

#include "platform/host.h"

namespace zp {

// Thrown by the machine or a host (platform/host.h):
//   kExitWindowClosed  0  the window was closed; also --help and --version
//   kExitNoLauncher    1  "menu" could not be started (after the key)
//   kExitNoWindow      2  no window could be opened
//   kExitDisplayLost   3  the window or the display went away
// The executable's own:
inline constexpr int kExitInternalError = 4;  // out of memory, or another unexpected failure
inline constexpr int kExitCommandLine = 64;   // a wrong command line
inline constexpr int kExitDemoData = 65;      // a damaged demo, or a replay that diverged
inline constexpr int kExitCannotRead = 66;    // an input file (a demo) cannot be read
inline constexpr int kExitCannotCreate =
    73;                                      // an output file (a demo, a picture) cannot be written
inline constexpr int kExitOutputError = 74;  // standard output could not be written
inline constexpr int kExitSignalBase = 128;  // + N: ended by signal N (SIGHUP, SIGINT, SIGTERM)

}  // namespace zp
