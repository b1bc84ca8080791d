// The recording host: wraps any other host, passes every call on, and writes what the
// machine read from it (the clock at each wait, the time of day, the input) to a demo file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/demo/demo_file.h"
#include "platform/host.h"

namespace zp {

// What the machine reads through this host is exactly what the file records, so that a replay
// gives the same game:
// - Input reaches the machine only from WaitFor. Pump takes the inner host's input into a
//   buffer (and handles its window events) but delivers nothing; WaitFor hands over what is
//   buffered at once, or else waits on the inner host. The machine waits after a few idle
//   polls, so the input comes microseconds later than it would without the recording.
// - NowMicros is the inner host's clock sampled when the last WaitFor returned (0 at the
//   start), so time moves on only at waits.
// Each WaitFor return becomes one "wait" line followed by a line for each event it delivered;
// each time of day read, a "clock" line; about once a second of play, before a wait, a "frame"
// line with the hash of the picture shown. Every line is in the file before its input reaches
// the machine: a crash or a killed process leaves a demo that replays up to that moment.
class RecordingHost final : public ForwardingHost {
 public:
  // Creates the file at `path` and writes its header naming program_version. An existing file
  // is never written over by surprise: a regular file or a symbolic link there is refused
  // unless `replace`, which removes it (the link itself, never its target) and makes the file
  // anew; a device or a pipe is written as it is, but a pipe nobody reads is refused at once
  // rather than waited for. nullptr, with `error` set to one line naming the file and the
  // cause, when it cannot; a file made here is then removed again.
  static std::unique_ptr<RecordingHost> Create(Host& inner, const std::string& path,
                                               std::string_view program_version, std::string& error,
                                               bool replace = false);
  // What Create would refuse at once, found without touching anything: a folder, or an
  // existing file or link without `replace`. False with `error` set as Create sets it.
  static bool MayCreate(const std::string& path, bool replace, std::string& error);
  ~RecordingHost() override;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // Writes the last line: the program ended with exit status 0..255. Nothing after a hand-off
  // or a first Finish.
  void Finish(int status);
  // The first failure to write the file, "" while there is none. The recording stops at it;
  // the game goes on.
  const std::string& writeError() const { return write_error_; }
  // Microseconds of play recorded so far (the time of the last wait).
  uint64_t nowMicros() const { return now_us_; }

  // Host.
  uint64_t NowMicros() override { return now_us_; }
  double LocalSecondsSinceMidnight() override;
  bool Pump(InputSink& sink) override;
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override;
  void Present(Picture& picture) override;
  // Forwards the request; once the inner host has found the program and is about to start it,
  // writes the "handoff" line (the demo's last) before the inner host's own last step. A
  // program not found, or a start that failed before that point, writes nothing: the report
  // that follows is recorded as the game goes.
  StartOutcome StartProgram(const StartRequest& request) override;

 private:
  // Input taken from the inner host and not yet handed to the machine.
  class Buffer final : public InputSink {
   public:
    void PointerMoved(int x, int y) override;
    void ButtonChanged(int button, bool down) override;
    void KeyTyped(uint8_t ascii, uint8_t scan) override;
    std::vector<InputEvent> events;
  };

  RecordingHost(Host& inner, int fd, std::string path);
  // Appends the lines to the file with one write; remembers the first failure.
  void Write(const std::string& lines);
  // The inner host's clock on the demo's (0 when the recording started).
  uint64_t InnerNow();

  Host& inner_;
  int fd_;
  std::string path_;
  std::string write_error_;
  uint64_t base_us_ = 0;  // the inner host's clock when the recording started
  uint64_t now_us_ = 0;
  Buffer buffer_;
  KeptPicture picture_;
  bool presented_since_frame_line_ = false;
  bool any_frame_line_ = false;
  uint64_t frame_line_us_ = 0;  // time of the last frame line
  bool ended_ = false;
};

// Play time between two frame lines, at the least.
inline constexpr uint64_t kFrameLineEveryUs = 1'000'000;

}  // namespace zp
