// The web-page host: a 2D canvas, the page's mouse, keys and touches, the browser's clocks, and
// the hand-off to the page menu.html, over emscripten's html5.h; waits sleep through Asyncify.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "host/web/web_input.h"
#include "hostkit/pad_pointer.h"
#include "hostkit/pointer_map.h"
#include "platform/host.h"
#include "platform/types.h"

namespace zp {

// One per page, made once the page's script runs; the page must hold a canvas #screen inside an
// element #stage (what index.html beside this file lays out).
//
// Page options, read from the page's query string:
//   metrics=1           keeps the input-to-canvas times in Module.zpWeb.stats.latencies.
//   keys=1              the keyboard pointer: the arrow keys move the pointer in 8-pixel steps,
//                       Space and Enter are the left button (hostkit/pad_pointer.h); those keys
//                       reach the game only where it waits for a key alone.
// Gamepads (the Gamepad API's standard layout) move the pointer as in the window; they are read
// every kPadPollUs only while one is connected, so without one nothing wakes the page.
// Built with ZP_WEB_TEST_PAGE (the test page in build/web/test-site, which only the browser
// tests build and serve), the host runs on the test clock: NowMicros is virtual and moves only
// when the test hooks (window.zpTest, see web_host.cpp) move it; the time of day is ?tod=SECONDS
// (0..86399) at virtual time 0 and runs with virtual time, as on the headless host. The page
// web.sh serves has neither.
class WebHost final : public Host {
 public:
  WebHost();
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // performance.now() since the host started (or the test clock), never decreasing.
  uint64_t NowMicros() override;
  // The browser's local time of day (or the test clock's).
  double LocalSecondsSinceMidnight() override;
  // Hands on the input the page's callbacks queued. An Esc waits in the queue, with everything
  // after it, until the look-up of menu.html it started has answered, so that the hand-off it
  // may lead to finds the launcher as the server has it now.
  bool Pump(InputSink& sink) override;
  // Awaits one promise that input, the deadline's timer, the page becoming visible or a
  // look-up's answer resolves. A hidden page does not wake for picture changes; nor does a
  // visible one for a text blink it has seen flip twice alone: the page puts the two bands in
  // turn at the flips' moments and, woken, shows again what the program last presented.
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override;
  // Puts the changed rows of the picture into the canvas (putImageData of that band); a new
  // size resizes the canvas and puts all of it. Pictures beyond 4096 x 4096 are ignored.
  void Present(Picture& picture) override;
  // The page cannot move the real pointer: the game's pointer goes to (x, y) and follows the
  // real pointer's motion from there while the mouse is over the page (hostkit/pointer_map.h).
  void WarpPointer(int x, int y) override;
  // "menu" is the page menu.html beside the game's page: when the last look-up found it there
  // (an Esc waits for the look-up it started), stops listening to the page, calls
  // request.before_start and leaves for menu.html?ica=HEX (the communication area's 32 hex
  // digits), returning kStarted; else kNotFound, with the page as it was.
  StartOutcome StartProgram(const StartRequest& request) override;

  // The program ended with `status` without leaving: the canvas keeps its last picture and the
  // page says the game has ended. Nothing when the page is leaving for the launcher.
  void Ended(int status);
  bool leaving() const { return leaving_; }

  // The program the page menu.html stands for.
  static constexpr const char* kLauncher = "menu";

  // Page callbacks (from html5.h); public so that plain C callbacks can reach them.
  void OnMouseMove(double client_x, double client_y, double timestamp_ms);
  void OnMouseButton(int dom_button, bool down, double client_x, double client_y,
                     double timestamp_ms);
  void OnMouseLeave();
  // True when the key was the program's or the page's own (its default action is prevented).
  bool OnKeyDown(const char* key, bool alt, bool ctrl, bool meta, bool repeat);
  // True when the key was the keyboard pointer's.
  bool OnKeyUp(const char* key);
  void OnTouch(int kind, long id, double client_x, double client_y, double timestamp_ms);
  void OnVisibility(bool hidden);

 private:
  struct Input {
    InputEvent event;
    bool after_lookup = false;  // held until the launcher look-up in flight has answered
  };
  void Queue(const Input& input, double timestamp_ms);
  void MoveTo(Point p, double timestamp_ms);
  void StartLookup();
  void TakeLookupAnswer();
  void ToggleFullscreen();
  // The page's callbacks (mouse, keys, touches, visibility, gamepads) and the first launcher
  // look-up, once; nothing once the page has ended or left. Made after the first picture so that
  // the picture comes sooner: nothing of them matters before there is one.
  void Attach();
  // At the program's first wait, when its first picture is in the canvas: Attach in the task
  // after the browser's next frame, or at once when the page is hidden; at the latest
  // kAttachLatestMs later. The test clock's page attaches at once.
  void AttachSoon();
  static constexpr double kAttachLatestMs = 250;
  // A timer's callback: Attach of the page's host, through g_host (cleared by the destructor), as
  // a timer may outlive the host.
  static void AttachHost(void*);

#ifdef ZP_WEB_TEST_PAGE
  double test_time_of_day_ = 0;  // at virtual time 0
#endif
  double start_ms_ = 0;
  uint64_t last_us_ = 0;
  bool listening_ = false;  // neither ended nor left for the launcher
  bool attached_ = false;   // the page's callbacks are set up (Attach)
  bool attach_scheduled_ = false;
  bool leaving_ = false;
  bool hidden_ = false;
  bool lookup_in_flight_ = false;
  bool launcher_there_ = false;  // the last look-up's answer: the server has menu.html

  PointerMap pointer_;  // starts outside: the mouse's place is unknown until it moves
  web::FingerTracker finger_;
  bool have_point_ = false;  // the last point handed to the machine (or warped to)
  Point last_point_;
  std::deque<Input> queue_;
  // DOM event time of the first input since the last present (0: none), and when it came in.
  double first_input_ms_ = 0;
  double first_handled_ms_ = 0;

  // The gamepads and the keyboard pointer.
  static constexpr uint64_t kPadPollUs = 16'000;
  void ReadPads();                        // the pads' state, when connected and due
  void Recombine();                       // the pads' and the keys' state to the mapping
  void ApplyPad(const pad::Output& out);  // what the mapping asked, queued as input
  uint64_t PadDeadline() const;           // when the pads want a look next
  // Where the pads move the pointer from: the last point handed on (the middle before any).
  Point PadAt() const {
    return have_point_ ? last_point_ : Point{kScreenWidth / 2, kScreenHeight / 2};
  }
  pad::PadPointer pad_;
  std::vector<pad::State> pad_states_;  // each connected pad as last read
  pad::State keys_;                     // the keyboard pointer's keys held
  bool keyboard_pointer_ = false;
  bool key_wait_ = false;  // the last wait was for a key alone
  uint64_t next_pad_read_us_ = 0;

  // The blink the page flips by itself while the program sleeps (not on the test clock): what
  // is known of it, and whether the next present is the flip alone that the wait woke for (due
  // at flip_us_).
  web::BlinkBands blink_;
  bool flip_due_ = false;
  uint64_t flip_us_ = 0;

  std::unique_ptr<uint8_t[]> rgba_;  // the canvas's pixels, RGBA, frame_w_ x frame_h_
  int frame_w_ = 0;
  int frame_h_ = 0;
};

}  // namespace zp
