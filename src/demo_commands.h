// The game executable's demo commands: playing while recording, and replaying a demo.
#pragma once
#include "options.h"

namespace zp {

// --record FILE: the game in the window, recorded into the file as it goes. Returns the exit
// status (the program's own, or kExitNoWindow, kExitDemoUnwritten).
int RecordGame(const Options& options);

// --replay FILE [--headless ...]: the demo played back, in the window or headless; prints the
// requested hashes on stdout. Returns 0 when it replayed to its end (or was stopped in the
// window), kExitDemoData when the file is damaged or the replay diverged (one line on stderr),
// kExitDemoUnread, kExitNoWindow, or 1 when a picture could not be written.
int ReplayGame(const Options& options);

}  // namespace zp
