// The recording host: pass-through to the inner host, input handed over at waits, lines written
// to the demo file as the game goes.
#include "host/demo/recording_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zp {

namespace {
uint64_t Shifted(uint64_t us, uint64_t base) {
  if (us == kNoDeadline) return kNoDeadline;
  return us > kNoDeadline - base ? kNoDeadline - 1 : us + base;
}
}  // namespace

void RecordingHost::Buffer::PointerMoved(int x, int y) { events.push_back(InputEvent::Motion({x, y})); }

void RecordingHost::Buffer::ButtonChanged(int button, bool down) {
  events.push_back(InputEvent::Button(button, down));
}

void RecordingHost::Buffer::KeyTyped(uint8_t ascii, uint8_t scan) {
  events.push_back(InputEvent::Key({ascii, scan}));
}

std::unique_ptr<RecordingHost> RecordingHost::Create(Host& inner, const std::string& path,
                                                     std::string_view program_version, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write the demo " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<RecordingHost> host(new RecordingHost(inner, fd, path));
  host->Write(DemoHeader(program_version));
  if (!host->write_error_.empty()) {
    error = "cannot write the demo " + host->write_error_;
    return nullptr;
  }
  return host;
}

RecordingHost::RecordingHost(Host& inner, int fd, std::string path)
    : ForwardingHost(inner),
      inner_(inner),
      fd_(fd),
      path_(std::move(path)),
      base_us_(inner.NowMicros()) {}

RecordingHost::~RecordingHost() { close(fd_); }

void RecordingHost::Write(const std::string& lines) {
  if (!write_error_.empty()) return;
  size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = write(fd_, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error_ = path_ + ": " + (n < 0 ? std::strerror(errno) : "nothing written");
      return;
    }
    done += static_cast<size_t>(n);
  }
}

uint64_t RecordingHost::InnerNow() {
  const uint64_t t = inner_.NowMicros();
  return t > base_us_ ? t - base_us_ : 0;
}

double RecordingHost::LocalSecondsSinceMidnight() {
  DemoEntry e;
  e.kind = DemoEntry::Kind::kClock;
  e.seconds = inner_.LocalSecondsSinceMidnight();
  if (!ended_) Write(FormatEntry(e) + "\n");
  return e.seconds;
}

bool RecordingHost::Pump(InputSink&) {
  inner_.Pump(buffer_);
  return false;  // nothing reaches the machine here: only at a wait
}

void RecordingHost::WaitFor(InputSink& sink, const WaitDeadlines& until) {
  // The picture the program shows as it goes to wait, about once a second.
  const bool frame_line =
      presented_since_frame_line_ && (!any_frame_line_ || now_us_ - frame_line_us_ >= kFrameLineEveryUs);
  std::string lines;
  if (frame_line) {
    DemoEntry f;
    f.kind = DemoEntry::Kind::kFrame;
    f.hash = picture_.hash();
    lines = FormatEntry(f) + "\n";
  }
  if (buffer_.events.empty()) {
    inner_.WaitFor(buffer_, WaitDeadlines{Shifted(until.program_us, base_us_), Shifted(until.picture_us, base_us_)});
  }
  if (frame_line) {
    presented_since_frame_line_ = false;
    any_frame_line_ = true;
    frame_line_us_ = now_us_;
  }
  now_us_ = std::max(now_us_, InnerNow());
  DemoEntry w;
  w.kind = DemoEntry::Kind::kWait;
  w.time_us = now_us_;
  w.until = until;
  lines += FormatEntry(w) + "\n";
  for (const InputEvent& e : buffer_.events) lines += FormatEntry(DemoEntry::Input(e)) + "\n";
  if (!ended_) Write(lines);  // in the file before the machine sees any of it
  const std::vector<InputEvent> events = std::move(buffer_.events);
  buffer_.events.clear();
  for (const InputEvent& e : events) Deliver(sink, e);
}

void RecordingHost::Present(Picture& picture) {
  picture_.Take(picture);
  presented_since_frame_line_ = true;
  inner_.Present(picture);
}

StartOutcome RecordingHost::StartProgram(const StartRequest& request) {
  StartRequest forwarded = request;
  forwarded.before_start = [this, &request] {
    if (!ended_) Write("handoff\n");
    ended_ = true;
    if (request.before_start) request.before_start();
  };
  return inner_.StartProgram(forwarded);
}

void RecordingHost::Finish(int status) {
  if (ended_) return;
  ended_ = true;
  DemoEntry e;
  e.kind = DemoEntry::Kind::kExit;
  e.status = std::clamp(status, 0, 255);
  Write(FormatEntry(e) + "\n");
}

}  // namespace zp
