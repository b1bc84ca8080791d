// The recording host: pass-through to the inner host, input handed over at waits, lines written
// to the demo file as the game goes.
#include "host/demo/recording_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostkit/files.h"

namespace zp {

namespace {
// Moves a time on the demo's clock to the inner host's by adding base: with base 5,000,000, a
// deadline of 2,000,000 becomes 7,000,000. "No deadline" passes through unchanged, and a sum past
// kNoDeadline is held one below it, so it still counts as a deadline.
uint64_t Shifted(uint64_t us, uint64_t base) {
  if (us == kNoDeadline) return kNoDeadline;
  return us > kNoDeadline - base ? kNoDeadline - 1 : us + base;
}
}  // namespace

// The sink methods only append to one vector, so moves, buttons and keys keep their order of
// arrival until WaitFor records and delivers them.
void RecordingHost::Buffer::PointerMoved(int x, int y) {
  events.push_back(InputEvent::Motion({x, y}));
}

void RecordingHost::Buffer::ButtonChanged(int button, bool down) {
  events.push_back(InputEvent::Button(button, down));
}

void RecordingHost::Buffer::KeyTyped(uint8_t ascii, uint8_t scan) {
  events.push_back(InputEvent::Key({ascii, scan}));
}

namespace {
#ifdef _WIN32
// No symbolic links are met here: the file itself is judged.
int LinkStat(const char* path, struct stat* st) { return stat(path, st); }
bool IsLink(const struct stat&) { return false; }
#else
// lstat describes the link itself; stat would follow it and judge the target instead.
int LinkStat(const char* path, struct stat* st) { return lstat(path, st); }
bool IsLink(const struct stat& st) { return S_ISLNK(st.st_mode); }
#endif

// Why an existing regular file or symbolic link is not written over.
std::string Refusal(const struct stat& st) {
  return IsLink(st) ? "a symbolic link is there; --force replaces it (the link, not its target)"
                    : "the file exists; --force replaces it";
}

// Opens the demo file for writing; -1 with `why` set when it cannot. `created` says whether the
// file is new (and so may be removed again).
int OpenDemoFile(const std::string& path, bool replace, bool& created, std::string& why) {
  // O_EXCL makes the open fail with EEXIST when anything has the name, even a dangling link, so
  // checking and creating are a single step.
  constexpr int kNew =
      O_WRONLY | O_CREAT | O_EXCL | files::kNoFollow | files::kCloseOnExec | files::kBinary;
  created = false;
  int fd = open(path.c_str(), kNew, 0644);
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    if (LinkStat(path.c_str(), &st) != 0) {
      why = std::strerror(errno);
      return -1;
    }
    if (S_ISDIR(st.st_mode)) {
      why = "it is a folder";
      return -1;
    }
    if (S_ISREG(st.st_mode) || IsLink(st)) {
      if (!replace) {
        why = Refusal(st);
        return -1;
      }
      // Only the name is removed: a link's target, or a file that has other hard links, keeps its
      // contents.
      if (unlink(path.c_str()) != 0) {
        why = std::string("cannot replace it: ") + std::strerror(errno);
        return -1;
      }
      // Still exclusive: if something takes the name after the unlink, this fails and the error is
      // reported below.
      fd = open(path.c_str(), kNew, 0644);
    } else {
      // A device or a pipe: written as it is, but never waited for.
      fd = open(path.c_str(), O_WRONLY | files::kNoBlock | files::kNoFollow | files::kCloseOnExec |
                                  files::kBinary);
      // ENXIO is how a non-blocking, write-only open reports a pipe without a reader.
      if (fd < 0 && errno == ENXIO) {
        why = "a pipe that no program reads";
        return -1;
      }
#ifndef _WIN32
      if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        // Non-blocking mode was wanted for the open alone. Left on, a full pipe would fail with
        // EAGAIN, which Write would keep as a permanent error.
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
          why = std::strerror(errno);
          close(fd);
          return -1;
        }
      }
#endif
      // Returns with `created` still false, so Create does not unlink a device or pipe when the
      // header fails.
      if (fd >= 0) return fd;
    }
  }
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  created = true;
  return fd;
}
}  // namespace

bool RecordingHost::MayCreate(const std::string& path, bool replace, std::string& error) {
  struct stat st {};
  // A failed lookup counts as "may create": the usual cause is that nothing is there, and Create
  // reports any other cause when it opens the file.
  if (LinkStat(path.c_str(), &st) != 0) return true;
  std::string why;
  if (S_ISDIR(st.st_mode))
    why = "it is a folder";
  else if (!replace && (S_ISREG(st.st_mode) || IsLink(st)))
    why = Refusal(st);
  if (why.empty()) return true;
  error = "cannot write the demo " + path + ": " + why;
  return false;
}

std::unique_ptr<RecordingHost> RecordingHost::Create(Host& inner, const std::string& path,
                                                     std::string_view program_version,
                                                     std::string& error, bool replace) {
  bool created = false;
  std::string why;
  const int fd = OpenDemoFile(path, replace, created, why);
  if (fd < 0) {
    error = "cannot write the demo " + path + ": " + why;
    return nullptr;
  }
  // From here the host owns fd, and its destructor closes it on every way out.
  std::unique_ptr<RecordingHost> host(new RecordingHost(inner, fd, path));
  host->Write(DemoHeader(program_version));
  if (!host->write_error_.empty()) {
    error = "cannot write the demo " + host->write_error_;
    // Closes the file before the unlink, since Windows generally refuses to remove an open file.
    // The error text must be copied out first, as it lives in the host.
    host.reset();
    if (created) unlink(path.c_str());  // nothing of a demo in it: not left behind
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

// Loops because write may take only part of the text. EINTR is retried; a result of 0 counts as a
// failure, so the loop cannot spin. After the first failure every later call returns at once.
void RecordingHost::Write(const std::string& lines) {
  if (!write_error_.empty()) return;
  size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = write(fd_, lines.data() + done, files::Chunk(lines.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error_ = path_ + ": " + (n < 0 ? std::strerror(errno) : "nothing written");
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// An inner clock at or behind the base gives 0 instead of wrapping round to a huge unsigned time.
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
  const bool frame_line = presented_since_frame_line_ &&
                          (!any_frame_line_ || now_us_ - frame_line_us_ >= kFrameLineEveryUs);
  std::string lines;
  // Hashed before the wait and placed ahead of the wait line, because the replay checks a frame
  // entry first and then expects a wait. now_us_ is still the previous wait's time: after a frame
  // line at 3,000,000, a wait entered at 3,999,999 gets none and one at 4,000,000 does, if
  // something was presented in between.
  if (frame_line) {
    DemoEntry f;
    f.kind = DemoEntry::Kind::kFrame;
    f.hash = picture_.hash(kDemoFormatVersion);
    lines = FormatEntry(f) + "\n";
  }
  // Input already buffered by Pump ends the wait at once; the clock is still sampled and a wait
  // line written.
  if (buffer_.events.empty()) {
    inner_.WaitFor(buffer_, WaitDeadlines{Shifted(until.program_us, base_us_),
                                          Shifted(until.picture_us, base_us_), until.key_only});
  }
  if (frame_line) {
    presented_since_frame_line_ = false;
    any_frame_line_ = true;
    frame_line_us_ = now_us_;
  }
  // The program's time moves only here, and the max keeps it from running backwards.
  now_us_ = std::max(now_us_, InnerNow());
  DemoEntry w;
  w.kind = DemoEntry::Kind::kWait;
  w.time_us = now_us_;
  // The unshifted deadlines, on the demo's clock: the replay compares the program and picture
  // times for equality with what the program asks.
  w.until = until;
  lines += FormatEntry(w) + "\n";
  for (const InputEvent& e : buffer_.events) lines += FormatEntry(DemoEntry::Input(e)) + "\n";
  if (!ended_) Write(lines);  // in the file before the machine sees any of it
  // Emptied before delivery, so an exception or a nested call from the sink cannot record or
  // deliver the same events twice.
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
  // The lambda holds `request` by reference, so the inner host may call it only while StartProgram
  // runs. Setting ended_ after the write lets the handoff line through and silences later waits,
  // clock reads and Finish.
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
  // Out-of-range statuses are clamped, not wrapped: -1 is recorded as 0 and 300 as 255.
  e.status = std::clamp(status, 0, 255);
  Write(FormatEntry(e) + "\n");
}

}  // namespace zp
