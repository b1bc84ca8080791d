// The replay host: feeds a demo back to the machine, on a virtual clock or paced in a window,
// and stops with the line where the program asks for something other than what was recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/demo/demo_file.h"
#include "platform/host.h"

namespace zp {

// Thrown from a host call once the demo has been played to its end.
struct DemoEnded {
  std::string how;  // "the demo ends here", "the recorded game handed over to \"menu\" here", ...
};

// Thrown when the program asks for something other than what the demo has next: a demo of
// another version, an edited file. what() is one line naming what the program did and the
// demo's entry.
struct DemoDiverged : std::runtime_error {
  DemoDiverged(int line_number, const std::string& what)
      : std::runtime_error(what), line(line_number) {}
  int line;  // of the demo entry where it diverged (0: before the first)
};

// Thrown when the person watching a replay in a window stops it (Esc, the close button).
struct ReplayStopped {};

// Hands the machine exactly what the recording handed it:
// - NowMicros is the time of the last wait played (0 before the first);
// - LocalSecondsSinceMidnight returns the next "clock" entry;
// - Pump delivers nothing;
// - WaitFor checks the picture against a "frame" entry before it, and the deadlines against
//   the next "wait" entry, then moves the clock to its time and delivers its events;
// - StartProgram answers as the recorded game was answered: a "handoff" entry next means the
//   program started there (before_start is called and the replay ends: nothing is ever
//   started); a "frame" or "wait" entry next means it was not found, and the report's wait
//   that follows plays on.
// Any other entry where one of these is asked for throws DemoDiverged. The end of the demo,
// or its "exit" entry, reached by any of them throws DemoEnded.
class ReplayHost final : public Host {
 public:
  // The demo must outlive the host. Without a window the replay runs on virtual time as fast
  // as it can. With one, every picture is shown there too, and each wait lasts until the
  // window's clock reaches the recorded time (from the moment the host was made); the
  // window's input is dropped, except that Esc or its close button stop the replay
  // (ReplayStopped). The pointer is never warped.
  explicit ReplayHost(const Demo& demo, Host* window = nullptr);

  // Moments, microseconds on the demo's clock, whose picture is to be taken: the last picture
  // presented at or before each, in the order of time. With a sink each is handed to it as the
  // replay passes its moment (the picture valid during the call) and nothing is kept, so any
  // number of moments take the memory of one picture; without one each is kept as a copy in
  // captures(). Replaces earlier moments; call before the run.
  using CaptureSink = std::function<void(uint64_t at_us, KeptPicture& picture)>;
  void CaptureAt(std::vector<uint64_t> moments_us, CaptureSink sink = nullptr);
  struct Capture {
    uint64_t at_us;
    KeptPicture picture;
  };
  // After the run: every moment not reached gets the last picture presented.
  void CaptureRemaining();
  const std::vector<Capture>& captures() const { return captures_; }
  // The last picture presented (empty before the first): a copy of the host's own, unless
  // MachineOutlivesPictures was called.
  KeptPicture& lastPicture() { return picture_; }
  // The caller keeps the machine for as long as it uses lastPicture() and the pictures handed
  // to the capture sink (captures() are copies): without a window the last picture is then
  // the one the machine holds (Picture::Hold), read in place where a hash or a frame() needs
  // it and never composed elsewhere (for a demo of version 1, or a conversion to it, the
  // machine's own frame, read in place). Call before the run.
  void MachineOutlivesPictures() { lend_ = true; }

  // The program ended by itself with this exit status (the machine threw ProgramExit).
  // Returns when the demo ends there too (nothing or "exit STATUS" left); else throws
  // DemoDiverged.
  void ProgramEnded(int status);
  // With a window: keeps showing the last picture until Esc or the close button.
  void HoldUntilStopped();

  uint64_t nowMicros() const { return now_us_; }
  size_t waitsPlayed() const { return waits_; }

  // Also hashes the picture of each frame line that matched as demo format `version` has it
  // (the converted demo's frame lines); call before the run.
  void HashFramesAs(int version) { convert_version_ = version; }
  // The hashes of HashFramesAs, one for each frame line matched, in order.
  const std::vector<uint64_t>& convertedHashes() const { return converted_; }

  // Host.
  uint64_t NowMicros() override { return now_us_; }
  double LocalSecondsSinceMidnight() override;
  bool Pump(InputSink& sink) override;
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override;
  void Present(Picture& picture) override;
  void WarpPointer(int, int) override {}
  // From the demo, never from a folder: at a "handoff" entry calls request.before_start and
  // throws DemoEnded; at a "frame" or "wait" entry returns kNotFound; at the end of the demo
  // throws DemoEnded; at any other entry DemoDiverged.
  StartOutcome StartProgram(const StartRequest& request) override;

 private:
  // The window's input: dropped, but Esc is noted.
  class StopWatch final : public InputSink {
   public:
    void PointerMoved(int, int) override {}
    void ButtonChanged(int, bool) override {}
    void KeyTyped(uint8_t ascii, uint8_t) override { stop = stop || ascii == 27; }
    bool stop = false;
  };

  // The next entry, or nullptr at the end of the demo.
  const DemoEntry* peek() const;
  // Throws DemoEnded when the demo has nothing more for the program (its end, or "exit").
  void endIfOver(const DemoEntry* e) const;
  [[noreturn]] void diverge(const DemoEntry& e, const std::string& what) const;
  // The window's wait until its clock reaches demo time us.
  void pace(uint64_t us);
  // Calls into the window, turning its close button or Esc into ReplayStopped.
  template <typename F>
  void onWindow(F call);
  void captureUpTo(uint64_t us);

  const Demo& demo_;
  Host* window_;
  size_t next_ = 0;
  uint64_t now_us_ = 0;
  uint64_t window_base_us_ = 0;
  uint64_t pumps_since_wait_ = 0;
  size_t waits_ = 0;
  KeptPicture picture_;
  StopWatch stop_watch_;
  std::vector<uint64_t> moments_;
  size_t next_moment_ = 0;
  std::vector<Capture> captures_;
  CaptureSink capture_sink_;
  bool lend_ = false;        // MachineOutlivesPictures
  int convert_version_ = 0;  // 0: no conversion
  std::vector<uint64_t> converted_;
};

// The demo as this program writes it, with `frame_hashes` (one for each frame line, in order)
// as its frame lines' hashes: the header (naming the program that recorded it) and every
// entry, without the comments. Empty, with `error` set, when the counts of frame lines differ.
std::string ConvertedDemo(const Demo& demo, const std::vector<uint64_t>& frame_hashes,
                          std::string& error);

}  // namespace zp
