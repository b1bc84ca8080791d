// A host without a window: virtual clock, scripted input and framebuffer access.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/pointer_map.h"
#include "platform/host.h"

namespace zp {

// Thrown from the host when the program would wait for ever: the script has no more input and
// there is no deadline (or the program polled an implausible number of times without waiting).
struct ScriptEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Input arrives at virtual times set by a script. When the program waits, virtual time jumps to
// the next scripted event or deadline, so a scripted minute passes in microseconds of real time.
class HeadlessHost final : public Host {
 public:
  // Script building: events are placed at the script cursor, which At/After move.
  // Times are virtual seconds since the host started.
  HeadlessHost& At(double seconds);
  HeadlessHost& After(double seconds);
  HeadlessHost& Move(int x, int y);
  HeadlessHost& Down(int button = 0);
  HeadlessHost& Up(int button = 0);
  HeadlessHost& Click(int button = 0);  // down and up at the cursor time
  HeadlessHost& Key(uint8_t ascii, uint8_t scan = 0);
  HeadlessHost& Esc() { return Key(27, 0x01); }
  // The real pointer leaves the window (only of use with RefuseWarps: the next Move comes back).
  HeadlessHost& Leave();
  double cursorSeconds() const { return static_cast<double>(cursor_us_) / 1e6; }

  // Time of day (seconds since midnight) at virtual time 0.
  void SetTimeOfDay(double seconds) { time_of_day_ = seconds; }
  // Ends the run (ScriptEnded) when the program would wait past this virtual time.
  void StopAt(double seconds) { stop_us_ = ToMicrosForStop(seconds); }
  // A host whose system refuses to move the real pointer: scripted moves are then places of
  // the real pointer, and after a WarpPointer the game's pointer is where the game put it and
  // follows the real pointer's motion from there, until the real pointer leaves (Leave) and
  // comes back (the pointer mapping of hostkit/pointer_map.h). Off by default: moves are the
  // game's pointer itself and a warp only records where it was asked to go.
  void RefuseWarps(bool refuse) { refuse_warps_ = refuse; }
  // Moves virtual time forward by hand (delivering nothing until the next Pump).
  void Advance(double seconds);
  double nowSeconds() const { return static_cast<double>(now_us_) / 1e6; }
  bool scriptDone() const { return next_ >= events_.size(); }

  // What the program last showed, as presented; composed only now, when asked for. Empty
  // before the first present.
  const std::vector<uint32_t>& lastFrame();
  int lastFrameWidth();
  int lastFrameHeight();
  int presents() const { return presents_; }
  int waits() const { return waits_; }
  // Execs tried by StartProgram (each one the last step before the process would be replaced).
  int handOffsPrepared() const { return hand_offs_prepared_; }
  bool warped(int& x, int& y) const {
    x = warp_x_;
    y = warp_y_;
    return warps_ > 0;
  }

  // Host.
  uint64_t NowMicros() override { return now_us_; }
  double LocalSecondsSinceMidnight() override;
  bool Pump(InputSink& sink) override;
  // Jumps virtual time to the next scripted event or the earliest deadline. With the script
  // used up and no deadline of the program's (only the picture would change), it ends the run.
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override;
  // Keeps the picture for lastFrame; composes nothing.
  void Present(Picture& picture) override;
  void WarpPointer(int x, int y) override;
  // The POSIX launcher (hostkit/launcher.h): a program in the current directory really
  // replaces the process, so a test that quits with a launcher present runs in a child. On
  // Windows hostkit/launcher_windows.h: the program runs as a child this process waits for
  // and ends with.
  StartOutcome StartProgram(const StartRequest& request) override;

 private:
  // A scripted event: input for the program, or the real pointer leaving the window.
  struct Event {
    uint64_t at_us = 0;
    bool leave = false;
    InputEvent input;
  };
  HeadlessHost& add(const Event& e);
  static uint64_t ToMicrosForStop(double seconds);
  bool deliverDue(InputSink& sink);

  std::vector<Event> events_;
  size_t next_ = 0;
  uint64_t cursor_us_ = 0;
  uint64_t now_us_ = 0;
  uint64_t stop_us_ = kNoDeadline;
  double time_of_day_ = 12 * 3600.0;
  uint64_t pumps_since_wait_ = 0;
  void readPicture();
  Picture* picture_ = nullptr;
  bool picture_read_ = true;  // frame_ holds the picture presented last
  std::vector<uint32_t> frame_;
  int frame_w_ = 0, frame_h_ = 0;
  int presents_ = 0, waits_ = 0, warps_ = 0;
  int warp_x_ = 0, warp_y_ = 0;
  bool refuse_warps_ = false;
  Point real_{kScreenWidth / 2, kScreenHeight / 2};  // where the driver starts
  PointerMap pointer_{PointerMap::Start::kInside};
  int hand_offs_prepared_ = 0;
};

}  // namespace zp
