// Display loss under X11: Xlib's fatal error handlers replaced by ones that say it in one line.
#pragma once
#include <string>

namespace zp::x11 {

#ifdef _WIN32
// Windows has neither display server: nothing is watched, nothing is ever lost.
inline bool InstallLossHandlers(const char*) { return false; }
inline void WatchWindow(unsigned long) {}
inline void ForgetWindow() {}
inline void MarkLost(const std::string&) {}
inline const std::string& LostReason() {
  static const std::string kNone;
  return kNone;
}
#else
// Installs the handlers when SDL's X11 video driver has loaded Xlib; false when it has not
// (another video driver). Once installed:
// - a lost connection (the X server gone, the window's client killed) writes one line on
//   stderr, "<program>: <reason>", and ends the process at once with kExitDisplayLost
//   (Xlib allows no return from there);
// - an X protocol error (a request on the window after it was destroyed from outside) marks
//   the display lost with a one-line reason, which the host reports and ends on; errors after
//   that are ignored, so that releasing the window cannot fail again.
bool InstallLossHandlers(const char* program);
// The X window id of the game's window, whose errors say it was destroyed from outside.
void WatchWindow(unsigned long window);
// Forgets the window (before the host destroys it itself).
void ForgetWindow();
// Marks the display lost with `reason` (as when the host saw the window destroyed).
void MarkLost(const std::string& reason);
// The reason once the display was marked lost; empty before.
const std::string& LostReason();

#endif

}  // namespace zp::x11
