// Stand-ins for libraries SDL is linked to whose work the game never asks for, loaded first.
#pragma once

#include <cstddef>
#include <vector>

namespace zp::sdl {

// A library built into the executable: its soname and its bytes (stand_ins/, embedded at build).
struct StandIn {
  const char* soname;
  const unsigned char* bytes;
  size_t size;
};

// libpulse.so.0 with the PulseAudio functions SDL is linked to, each answering 0: the game plays
// no sound, and the real one loads some twenty libraries (D-Bus, systemd, gcrypt, sound
// codecs) for nothing.
StandIn PulseStandIn();
// libdbus-1.so.3 with no functions: SDL, which looks D-Bus up by name, goes without it.
StandIn DbusStandIn();

// Loads each of `which` from memory (a sealed memfd), so that a library loaded afterwards that
// needs one of those sonames is given the stand-in. Returns the handles of those loaded, in
// order; one that cannot be loaded (no memfd, no /proc) is left out, and the real library is
// loaded in its place when needed. Linux only: elsewhere none is loaded.
std::vector<void*> LoadStandIns(const std::vector<StandIn>& which);

// Unloads what LoadStandIns loaded (newest first) and empties `handles`.
void UnloadStandIns(std::vector<void*>& handles);

}  // namespace zp::sdl
