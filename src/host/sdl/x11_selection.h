// The X events the window's connection asks for: what SDL selects that the game never reads is
// given back to the server, which then neither makes nor sends it.
#pragma once
#include <string>

namespace zp::x11 {

// XInput2's raw events on the root window, as bits of a RawSelection mask.
enum RawEvent : unsigned {
  kRawMotion = 1u << 0,
  kRawButtons = 1u << 1,  // presses and releases
  kRawTouch = 1u << 2,    // touches' begin, update and end
};

#ifdef _WIN32
// Windows has no X server: nothing is selected.
inline bool DropRawSelections(void*, unsigned, std::string& why) {
  why = "no X11 here";
  return false;
}
inline bool RawSelection(void*, unsigned&) { return false; }
#else
// SDL selects raw motion, buttons and touches on the root window, everywhere on the screen, for
// its captured (relative) pointer and its global pointer state; the game asks SDL for neither
// unless it captures the pointer. Drops those raw events of `display` (SDL's Xlib Display) that
// `keep` (RawEvent bits) does not name, leaving every other selection as it was; one request,
// not waited for. False, with why on one line, when libXi is not loaded or the server has no
// XInput2 selection there (nothing changed then).
bool DropRawSelections(void* display, unsigned keep, std::string& why);
// This connection's raw events selected on the root window (RawEvent bits), a round trip; false
// when they cannot be asked for.
bool RawSelection(void* display, unsigned& selected);
#endif

}  // namespace zp::x11
