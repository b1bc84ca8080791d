// The real-window host: one SDL2 window showing frames letterboxed at 4:3, with mouse, keys, clock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sdl/pointer_policy.h"
#include "host/sdl/relative_pointer.h"
#include "host/sdl/window_geometry.h"
#include "platform/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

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
  // timing log flushed; the window stays until the exec has happened.
  StartOutcome StartProgram(const StartRequest& request) override;
  // Closes the window and SDL. Idempotent; the destructor calls it.
  void Close();

  // The window's current sizes and viewport (all 0 after Close).
  WindowGeometry Geometry() const;
  // Called once, with the state the window is left in, when that state is final: as the
  // window closes (Close), or just before the exec of a program started in the game's place.
  void OnFinalState(std::function<void(const WindowState&)> callback) {
    on_final_state_ = std::move(callback);
  }
  // Writes the picture last presented, as the game drew it (no CRT look), as a PNG file into
  // the pictures folder (host/sdl/screenshot.h); the window's title says where for a few
  // seconds, or why it could not (also on stderr). F12 does this.
  void TakeScreenshot();

 private:
  SdlHost() = default;
  bool Init(const WindowConfig& config, std::string& error);
  // Sizes the hidden window in real pixels, places it and applies fullscreen.
  void SizeWindow(const WindowConfig& config);
  // Handles one event; true when it delivered input to the sink.
  bool Handle(const SDL_Event& event, InputSink& sink);
  bool HandleKey(const SDL_Event& event, InputSink& sink);
  bool HandleText(const SDL_Event& event, InputSink& sink);
  bool HandleMotion(int wx, int wy, InputSink& sink);
  // The captured pointer moved by (dx, dy) window points.
  bool HandleRelative(int dx, int dy, InputSink& sink);
  // Does what the pointer policy asked: moves the real pointer, hands the game's pointer on.
  bool Carry(const PointerPolicy::Outcome& outcome, InputSink& sink);
  // Hands one event to the sink (noting its time for the timing log).
  void Hand(const InputEvent& event, InputSink& sink);
  // True when the next queued event is the pointer leaving the window.
  bool LeavesNext() const;
  // Under X11 and Wayland: the handlers that turn display loss into one line and
  // kExitDisplayLost.
  void WatchForLoss();
  // Why the display counts as lost (x11_loss.h, wayland_loss.h); empty while it is not.
  std::string LostReason() const;
  // Reports a lost display once and throws ProgramExit{kExitDisplayLost}.
  void ThrowIfLost();
  // Hands the window's state (fullscreen, windowed size) to the OnFinalState callback, once.
  void ReportFinalState();
  // The last step before the exec of a started program (see StartProgram).
  void ReadyForExec();
  void ToggleFullscreen();
  // After a change of the window's size or place (`ours`: our own fullscreen toggle): tells the
  // pointer policy, and moves the real pointer as it says.
  void WindowChanged(bool ours);
  bool WarpAllowed() const;
  // Shows `text` in the title for a few seconds.
  void ShowNotice(const std::string& text);
  // Puts the plain title back once the notice's time is over; true when it did.
  bool EndNotice(uint64_t now_us);
  // Renderer path: uploads rows first_row..last_row of the kept frame into a texture of its
  // size (all of it when the texture has to be made anew).
  bool Upload(int first_row = 0, int last_row = 1 << 30);
  // Surface path: scales the band of the kept frame into the window's surface and updates
  // just those rows of the window (everything, bars included, when whole).
  void ShowOnSurface(RowBand band, bool whole);
  // Renderer path with the CRT look: scales rows of the kept frame into a texture of the
  // viewport's size (all of it when the viewport changed).
  bool UploadCrt(RowBand band);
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
  bool watching_wayland_ = false;  // the Wayland loss filter is installed
  unsigned long x11_window_ = 0;  // the X window watched for loss; 0: not under X11
  bool loss_reported_ = false;

  // The player's choices for the picture and the pointer.
  Scaling scaling_ = Scaling::kSharp;
  bool crt_ = false;
  bool capture_ = false;
  std::vector<uint32_t> glow_;          // the CRT scaler's scratch
  SDL_Texture* crt_texture_ = nullptr;  // renderer path with the CRT look: the viewport's pixels
  Viewport crt_view_;
  std::vector<uint32_t> crt_pixels_;

  std::function<void(const WindowState&)> on_final_state_;
  Size windowed_size_;  // the last size as a window, in drawable pixels

  // The title's notice (a screenshot's place) until then; kNoDeadline: none shown.
  uint64_t notice_until_us_ = kNoDeadline;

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

  // The game's pointer over the real one (the policy's contract says how).
  PointerPolicy pointer_;
  bool warps_refused_ = false;  // the system never moves the real pointer
  // The window's place and sizes as last seen, to notice a change.
  int known_x_ = 0, known_y_ = 0;
  WindowGeometry known_;
  // The captured pointer.
  RelativePointer relative_;

  uint64_t counter_start_ = 0;
  uint64_t counter_hz_ = 1;
  uint64_t last_micros_ = 0;
};

}  // namespace zp
