// The window's gamepads over SDL's game-controller API and the keyboard pointer's keys: their
// state for hostkit/pad_pointer.h, hot-plug, and what a wait must watch so a pad at rest costs
// nothing.
#pragma once
#include "host/sdl/sdl_library.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hostkit/pad_pointer.h"

namespace zp {

// Owns SDL's game-controller subsystem while open. Every pad connected (at the start or later)
// is opened and drives the one PadPointer with the keyboard's keys (pad::Combine); a pad pulled
// out lets go of what it held. Times are the host's microseconds.
//
// ZEPHORANDULE_TEST_PAD=FIFO (for the tests): commands read from that named pipe, a line each,
// drive SDL virtual game controllers: "attach", "detach" (the last attached), "axis X Y" (the
// left stick, -32768..32767 each), "button NAME 0|1" (a, b, start, back, up, down, left, right).
// Unknown lines are ignored with one line on stderr.
class SdlGamepads {
 public:
  SdlGamepads() = default;
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;
  ~SdlGamepads() { Close(); }

  // The mapping's settings; the keyboard pointer works from here on, with or without Open.
  void Configure(const pad::Settings& settings) { pointer_ = pad::PadPointer(settings); }
  // Starts the subsystem (a failure leaves the window without pads, one line on stderr).
  // `own_wait`: the window's own wait watches WatchFds and calls Drain (under X11), so SDL does
  // not update its pads at every pump, Update does; else SDL does and Update does nothing.
  void Open(bool own_wait);
  void Close();

  // A controller event (added, removed, axis, button): the pad's new state is taken and the
  // mapping's answer returned in `out`. False for any other event.
  bool Handle(const SDL_Event& event, uint64_t now_us, Point at, pad::Output& out);
  // A keyboard pointer key went down or up (repeats are the mapping's own).
  void Key(pad::Button button, bool down, uint64_t now_us, Point at, pad::Output& out);
  // Time passes (the glide, the repeats).
  pad::Output Advance(uint64_t now_us, Point at) { return pointer_.Advance(now_us, at); }
  // When Advance next has something to do; kNoDeadline at rest, and while no pad is connected.
  uint64_t NextUs() const;
  // True while something is held or moving: the real pointer is moved to the game's once it
  // rests.
  bool Resting() const { return pointer_.NextUs() == kNoDeadline; }

  // What a wait must watch besides the display: the descriptors that say a pad may have
  // something new (their devices, /dev/input for pads plugged in, the test pipe), and when to
  // look again regardless (a pad that cannot be watched, a device settling after a hot-plug).
  void WatchFds(std::vector<int>& fds) const;
  uint64_t LookAgainUs() const;
  // After the wait woke for one of WatchFds' descriptors (or at LookAgainUs): empties what they
  // hold and carries out the test pipe's commands, so that the next Update takes the change.
  void Drain(uint64_t now_us);
  // Before the display is read: SDL's pads are brought up to date (their events queued) only
  // where something can be new, not at every read of the display (SDL's own update costs system
  // calls each time): after a Drain, while a pad is connected, and, where /dev/input cannot be
  // watched, once a second. Only with Open's `own_wait`.
  void Update(uint64_t now_us);
  bool open() const { return open_; }

 private:
  void Recombine(uint64_t now_us, Point at, pad::Output& out);
  void WatchDevice(SDL_JoystickID id, SDL_GameController* c);
  void RunTestCommand(const std::string& line);

  bool open_ = false;
  struct Pad {
    SDL_GameController* controller = nullptr;
    pad::State state;
    int fd = -1;           // the device, watched for readiness (-1: none to watch)
    bool watched = false;  // its changes wake a wait (its descriptor, or the test pipe)
  };
  std::map<SDL_JoystickID, Pad> pads_;
  pad::State keys_;  // the keyboard pointer's keys
  pad::PadPointer pointer_;
  int inotify_fd_ = -1;
  bool unwatched_ = false;        // a pad that has no descriptor of its own
  uint64_t settle_until_us_ = 0;  // looks again now and then after a hot-plug until then
  uint64_t last_look_us_ = 0;
  bool own_update_ = false;  // Update updates SDL's pads (SDL's pump does not)
  bool update_ = true;       // Drain took something: SDL's pads are to be updated
  uint64_t last_update_us_ = 0;
  int test_fd_ = -1;
  std::string test_buffer_;
  std::vector<SDL_Joystick*> test_pads_;  // attached by the test pipe, newest last
};

}  // namespace zp
