// Display loss under Wayland: a lost compositor told apart from a close request, in one line.
#pragma once
#include <string>

namespace zp::wayland {

#ifdef _WIN32
// Windows has neither display server: nothing is watched, nothing is ever lost.
inline bool WatchDisplay(void*, const std::string&) { return false; }
inline void Forget() {}
inline const std::string& LostReason() {
  static const std::string kNone;
  return kNone;
}
#else
// Watches SDL's Wayland connection `display` (its wl_display) through an SDL event filter. SDL
// turns a broken connection (the compositor killed or gone) into one SDL_QUIT, as if the player
// had asked to close; when libwayland says the connection has failed, the filter turns that quit
// into an event nothing acts on and marks the display lost, naming `name` (WAYLAND_DISPLAY).
// False when libwayland is not loaded or `display` is null (then nothing is installed).
bool WatchDisplay(void* display, const std::string& name);
// Removes the filter (before the host releases the window itself).
void Forget();
// The reason once the display was marked lost; empty before.
const std::string& LostReason();

#endif

}  // namespace zp::wayland
