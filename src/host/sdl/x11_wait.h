// Waiting on X11: the display library's own event queue, its output and its connection, reached
// through the Xlib that SDL loaded.
#pragma once
#include <vector>

namespace zp::x11 {

#ifdef _WIN32
// Windows has no X connection: nothing is watched.
inline bool WatchConnection(void*) { return false; }
inline void ForgetConnection() {}
inline bool EventsQueued() { return false; }
inline bool EventsAfterFlush() { return false; }
inline int ConnectionFd() { return -1; }
struct Motion {
  int x, y;
};
inline bool TakeMotions(unsigned long, int, int, bool, std::vector<Motion>&) { return false; }
inline bool PutBackLastMotion(Motion&) { return false; }
#else
// Watches `display` (SDL's Xlib Display) from now on; false when Xlib is not loaded or `display`
// is null, and then the others answer as if nothing were watched.
bool WatchConnection(void* display);
// Stops watching (before the window is released).
void ForgetConnection();
// True when Xlib holds events already read from the connection (no system call).
bool EventsQueued();
// Sends what Xlib holds back, then reads what the server has sent: true when Xlib then holds
// events (a system call or two: for a wait that must not sleep on input read meanwhile).
bool EventsAfterFlush();
// The connection's file descriptor, readable when the server has sent something; -1 when not
// watching.
int ConnectionFd();

// A place of the pointer in a window, in its pixels.
struct Motion {
  int x, y;
};
// The window's own read of plain pointer motion, which SDL's read would cost several system calls
// a move for: reads what the server has sent (a system call or two), and when Xlib then holds
// nothing but pointer motion within `window` (w x h) with no button held (and, unless
// `raw_matters`, XInput2's raw motion, which SDL takes only for a captured pointer), takes all of
// it from Xlib's queue and appends each place to `out`, in order: true. Else it takes nothing
// (false): what it read stays queued for SDL, in order. False with nothing queued, too.
bool TakeMotions(unsigned long window, int w, int h, bool raw_matters, std::vector<Motion>& out);
// Before SDL reads the display again after TakeMotions took motion: puts the last motion taken
// back at the head of Xlib's queue (no system call), so that SDL's idea of the pointer's place is
// the true one before it reads what follows (SDL drops a motion to the place it last knew, and
// gives a button's change its last known place). True, with its place, when it did.
bool PutBackLastMotion(Motion& at);
#endif

}  // namespace zp::x11
