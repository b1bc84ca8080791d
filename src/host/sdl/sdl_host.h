// The real-window host: one SDL2 window showing frames letterboxed at 4:3, with mouse, keys, clock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/sdl/window_geometry.h"
#include "platform/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace zp {

// Owns SDL's video and timer subsystems while it lives; at most one is open at a time.
// Close button: Pump and WaitFor throw ProgramExit{kExitWindowClosed}. The window destroyed
// from outside or the display gone: one line on stderr and ProgramExit{kExitDisplayLost} (from
// Pump, WaitFor or Present; a connection lost inside Xlib ends the process with that status at
// once). F11 and Alt+Enter toggle fullscreen and are never delivered. The host pointer is
// hidden over the window and never grabbed. Pointer motion reaches the sink while the pointer
// is over the window; leaving it delivers nothing (the last point over the window stands);
// with a button held, motion beyond the edges comes clamped to the nearest edge. SDL installs
// no signal handlers. Everything the host holds is close-on-exec (see PrepareHandOff).
class SdlHost final : public Host {
 public:
  // Opens the window (titled "ZEPHORANDULE", 640x480 times the largest whole scale that fits 80%
  // of the desktop, centred, resizable). Without a display, or on any SDL failure, returns
  // nullptr and sets error to one line naming the cause.
  static std::unique_ptr<SdlHost> Open(std::string& error);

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
  // Shows what was presented and flushes the timing log; the window stays until the exec.
  void PrepareHandOff() override;
  // Idempotent; the destructor calls it.
  void Shutdown() override;

  // The window's current sizes and viewport (all 0 after Shutdown).
  WindowGeometry Geometry() const;

 private:
  SdlHost() = default;
  bool Init(std::string& error);
  // Handles one event; true when it delivered input to the sink.
  bool Handle(const SDL_Event& event, InputSink& sink);
  bool HandleKey(const SDL_Event& event, InputSink& sink);
  bool HandleText(const SDL_Event& event, InputSink& sink);
  bool HandleMotion(int wx, int wy, InputSink& sink);
  // True when the next queued event is the pointer leaving the window.
  bool LeavesNext() const;
  // Under X11: the handlers that turn display loss into one line and kExitDisplayLost.
  void WatchForLoss();
  // Reports a lost display once and throws ProgramExit{kExitDisplayLost}.
  void ThrowIfLost();
  void ToggleFullscreen();
  // Renderer path: uploads rows first_row..last_row of the kept frame into a texture of its
  // size (all of it when the texture has to be made anew).
  bool Upload(int first_row = 0, int last_row = 1 << 30);
  // Surface path: scales the band of the kept frame into the window's surface and updates
  // just those rows of the window (everything, bars included, when whole).
  void ShowOnSurface(RowBand band, bool whole);
  // Draws the whole kept frame (or black) into the viewport and shows it.
  void Render();
  // Notes the time of input not yet followed by a present (for the timing log).
  void NoteInput();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window's surface is written directly
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;
  bool sdl_open_ = false;
  bool watching_x11_ = false;     // the X11 loss handlers are installed
  unsigned long x11_window_ = 0;  // the X window watched for loss; 0: not under X11
  bool loss_reported_ = false;

  // The window surface last written, and its size; another one means a full redraw.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0;
  int surface_h_ = 0;
  std::vector<int> columns_;  // the scaler's column map

  // ZEPHORANDULE_TIMING_LOG: a line a present, "present WALL_US INPUT_WALL_US ROWS", where
  // INPUT_WALL_US is when the first input since the last present was taken (0: none).
  std::FILE* timing_log_ = nullptr;
  uint64_t input_us_ = 0;

  // The last frame presented, kept to redraw on window events.
  std::vector<uint32_t> frame_;
  int frame_w_ = 0;
  int frame_h_ = 0;

  // The pointer position the machine last got from us (or warped to); repeats are not input.
  bool have_point_ = false;
  Point last_point_;
  // A warp's own motion event (to exactly this window point) is not input.
  bool warp_pending_ = false;
  Point warp_target_;

  uint64_t counter_start_ = 0;
  uint64_t counter_hz_ = 1;
  uint64_t last_micros_ = 0;
};

}  // namespace zp
