// Waiting on X11: the display library's own event queue, its output and its connection, reached
// through the Xlib that SDL loaded.
#pragma once

namespace zp::x11 {

#ifdef _WIN32
// Windows has no X connection: nothing is watched.
inline bool WatchConnection(void*) { return false; }
inline void ForgetConnection() {}
inline bool EventsQueued() { return false; }
inline bool EventsAfterFlush() { return false; }
inline int ConnectionFd() { return -1; }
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
#endif

}  // namespace zp::x11
