// The game executable's demo commands: playing while recording, and replaying a demo.
#pragma once
#include "app/options.h"

namespace zp {

// --record FILE [--force]: the game in the window, recorded into the file as it goes; an
// existing file is refused unless --force (RecordingHost::Create). Returns the exit status (the
// program's own, or kExitNoWindow, kExitCannotCreate).
int RecordGame(const Options& options);

// --replay FILE [--headless ...]: the demo played back, in the window or headless; prints the
// requested hashes on stdout as the replay passes their moments. Returns 0 when it replayed to
// its end (or was stopped in the window), kExitDemoData when the file is damaged or the replay
// diverged, kExitCannotRead when it is no regular file, too large or cannot be read,
// kExitCannotCreate when the frames folder or a picture cannot be written (nothing partial is
// left), kExitOutputError when standard output cannot be written, kExitNoWindow; one line on
// stderr for each failure.
int ReplayGame(const Options& options);

}  // namespace zp
