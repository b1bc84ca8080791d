// The real-window host: one SDL2 window showing frames letterboxed at 4:3, with mouse, keys, clock.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/sdl/window_geometry.h"
#include "hostkit/pad_pointer.h"
#include "platform/host.h"

namespace zp {

// How the window opens and shows the picture. The defaults are the plain window: sized from the
// desktop, sharp, no filter, the pointer never captured.
struct WindowConfig {
  bool fullscreen = false;  // start in fullscreen (the desktop's size)
  // The window's size in drawable pixels: `scale` x 640x480 when 1..16, else `size` when it is
  // one (4..16384 a side), else 640x480 times the largest whole scale inside 80% of the desktop.
  int scale = 0;
  Size size;
  Scaling scaling = Scaling::kSharp;
  bool crt = false;      // scanlines and a slight glow over the picture as shown
  bool capture = false;  // the pointer captured: the game's moves by the real one's relative motion
  // The arrow keys, the keypad's 8/2/4/6, Space and Enter move the pointer and click
  // (hostkit/pad_pointer.h) instead of reaching the game, but where it waits for a key alone
  // (WaitDeadlines::key_only).
  bool keyboard_pointer = false;
  pad::Settings pad;  // the gamepad stick's top speed and dead zone
};

// The window as it was last left, for the next start: fullscreen or not, and its size in
// drawable pixels as a window (the one before fullscreen when it is fullscreen).
struct WindowState {
  bool fullscreen = false;
  Size size;
};

// Owns SDL's video and timer subsystems while it lives; at most one is open at a time.
// Close button: Pump and WaitFor throw ProgramExit{kExitWindowClosed}. The window destroyed
// from outside or the display gone (the X server, or the Wayland compositor): one line on
// stderr and ProgramExit{kExitDisplayLost} (from Pump, WaitFor or Present; a connection lost
// inside Xlib ends the process with that status at once). F11 and Alt+Enter toggle
// fullscreen, F12 saves a screenshot (see TakeScreenshot); none of them is delivered. The host
// pointer is hidden over the window and not grabbed unless the configuration captures it. SDL
// installs no signal handlers. Everything the host holds is close-on-exec (see StartProgram).
//
// Pointer motion reaches the sink while the pointer is over the window; leaving it delivers
// nothing (the last point over the window stands); with a button held, motion beyond the edges
// comes clamped to the nearest edge. The game's pointer follows the real pointer over the
// window (host/sdl/pointer_policy.h, over hostkit/pointer_map.h): where the system will not move
// the real pointer (a Wayland desktop, a window without focus, or ZEPHORANDULE_REFUSE_WARPS set),
// a position set by the game is kept and follows the real pointer's motion from there until the
// real pointer leaves the window and comes back. A change of the window's size or place is no
// movement: the game's pointer keeps its place in the picture and the real pointer is moved to
// match where the system allows it.
class SdlHost final : public Host {
 public:
  // Opens the window (titled "ZEPHORANDULE", sized as the configuration says, centred,
  // resizable). Without a display, or on any SDL failure, returns nullptr and sets error to one
  // line naming the cause. A display server that has not let the window open within 5 s (one
  // that accepts the connection and never answers) ends the process: one line on stderr and
  // status kExitNoWindow.
  static std::unique_ptr<SdlHost> Open(const WindowConfig& config, std::string& error);
  static std::unique_ptr<SdlHost> Open(std::string& error) { return Open(WindowConfig{}, error); }

  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override;

  uint64_t NowMicros() override;
  double LocalSecondsSinceMidnight() override;
  bool Pump(InputSink& sink) override;
  // Sleeps in SDL's event wait until input or the earliest deadline (picture changes included).
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override;
  // Pictures of 1..4096 x 1..4096 pixels are shown in the 4:3 viewport; others are ignored.
  // Only the changed rows are composed, scaled and sent to the window.
  void Present(Picture& picture) override;
  // Moves the host pointer only while the window has keyboard or mouse focus; its own motion
  // event is not delivered. Either way (x, y) becomes the position repeats are judged against.
  void WarpPointer(int x, int y) override;
  // The POSIX launcher (hostkit/launcher.h) from the current directory. Just before the exec
  // the window's state goes to the OnFinalState callback, what was presented is shown and the
  // timing log flushed; the window stays until the exec has happened. On Windows the launcher
  // is hostkit/launcher_windows.h: once the program exists, the same steps run and the window
  // closes; the process waits for the program and ends with its status.
  StartOutcome StartProgram(const StartRequest& request) override;
  // Closes the window and SDL. Idempotent; the destructor calls it.
  void Close();

  // The window's current sizes and viewport (all 0 after Close).
  WindowGeometry Geometry() const;
  // Called once, with the state the window is left in, when that state is final: as the
  // window closes (Close), or just before the exec of a program started in the game's place.
  void OnFinalState(std::function<void(const WindowState&)> callback);
  // Writes the picture last presented, as the game drew it (no CRT look), as a PNG file into
  // the pictures folder (host/sdl/screenshot.h); the window's title says where for a few
  // seconds, or why it could not (also on stderr). F12 does this.
  void TakeScreenshot();

 private:
  SdlHost();
  // The window, its watches, the pointer, the clocks, the title and the picture (in the
  // implementation).
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zp
