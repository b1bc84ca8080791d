// The replay host: the demo's entries handed to the machine in order, each checked against what
// the program asks for.
#include "host/demo/replay_host.h"

#include <algorithm>

namespace zp {

namespace {
// A program that polls this often without ever waiting is taken to be stuck.
constexpr uint64_t kRunawayPumps = 50'000'000;

std::string Quoted(const DemoEntry& e) { return "'" + FormatEntry(e) + "'"; }

// A kept picture presented whole.
class KeptShown final : public Picture {
 public:
  explicit KeptShown(Frame frame) : frame_(frame) {}
  RowBand changed() const override { return RowBand{0, frame_.height - 1}; }
  Frame Pixels() override { return frame_; }

 private:
  Frame frame_;
};

std::string DeadlinesText(const WaitDeadlines& d) {
  return "(program " + SecondsText(d.program_us) + ", picture " + SecondsText(d.picture_us) + ")";
}
}  // namespace

ReplayHost::ReplayHost(const Demo& demo, Host* window)
    : demo_(demo), window_(window), window_base_us_(window != nullptr ? window->NowMicros() : 0) {}

void ReplayHost::CaptureAt(std::vector<uint64_t> moments_us, CaptureSink sink) {
  std::sort(moments_us.begin(), moments_us.end());
  moments_ = std::move(moments_us);
  next_moment_ = 0;
  captures_.clear();
  capture_sink_ = std::move(sink);
}

void ReplayHost::captureUpTo(uint64_t us) {
  while (next_moment_ < moments_.size() && moments_[next_moment_] < us) {
    const uint64_t at = moments_[next_moment_++];
    if (capture_sink_)
      capture_sink_(at, picture_);
    else
      captures_.push_back(Capture{at, picture_});
  }
}

void ReplayHost::CaptureRemaining() { captureUpTo(kNoDeadline); }

const DemoEntry* ReplayHost::peek() const {
  return next_ < demo_.entries.size() ? &demo_.entries[next_] : nullptr;
}

void ReplayHost::endIfOver(const DemoEntry* e) const {
  if (e == nullptr) throw DemoEnded{"the demo ends here"};
  if (e->kind == DemoEntry::Kind::kExit)
    throw DemoEnded{"the recorded program ended here with status " + std::to_string(e->status)};
}

void ReplayHost::diverge(const DemoEntry& e, const std::string& what) const {
  throw DemoDiverged(e.line, what + ", but the demo has " + Quoted(e));
}

template <typename F>
void ReplayHost::onWindow(F call) {
  try {
    call();
  } catch (const ProgramExit&) {
    throw ReplayStopped{};  // the close button: the watcher's end, not the program's
  }
  if (stop_watch_.stop) throw ReplayStopped{};
}

double ReplayHost::LocalSecondsSinceMidnight() {
  const DemoEntry* e = peek();
  endIfOver(e);
  if (e->kind != DemoEntry::Kind::kClock) diverge(*e, "the program reads the time of day here");
  ++next_;
  return e->seconds;
}

bool ReplayHost::Pump(InputSink&) {
  if (++pumps_since_wait_ > kRunawayPumps) {
    const DemoEntry* e = peek();
    throw DemoDiverged(
        e != nullptr ? e->line : 0,
        "the program polled 50,000,000 times without waiting (at " + SecondsText(now_us_) + ")");
  }
  if (window_ != nullptr) onWindow([&] { window_->Pump(stop_watch_); });
  return false;  // the recorded input comes only at waits
}

void ReplayHost::pace(uint64_t us) {
  const uint64_t target = window_base_us_ + us;
  while (window_->NowMicros() < target) {
    WaitDeadlines d;
    d.program_us = target;
    onWindow([&] { window_->WaitFor(stop_watch_, d); });
  }
}

void ReplayHost::WaitFor(InputSink& sink, const WaitDeadlines& until) {
  pumps_since_wait_ = 0;
  const DemoEntry* e = peek();
  endIfOver(e);
  if (e->kind == DemoEntry::Kind::kFrame) {
    const uint64_t hash = picture_.hash(demo_.format_version);
    if (hash != e->hash)
      diverge(*e, "the picture as the program waits hashes to " + HashText(hash));
    if (convert_version_ != 0) converted_.push_back(picture_.hash(convert_version_));
    ++next_;
    e = peek();
    endIfOver(e);
  }
  if (e->kind == DemoEntry::Kind::kHandOff) diverge(*e, "the program waits here");
  if (e->kind != DemoEntry::Kind::kWait)
    diverge(*e, "the program waits here for " + DeadlinesText(until));
  if (e->until.program_us != until.program_us || e->until.picture_us != until.picture_us)
    diverge(*e, "the program waits here for " + DeadlinesText(until));
  captureUpTo(e->time_us);
  if (window_ != nullptr) pace(e->time_us);
  now_us_ = std::max(now_us_, e->time_us);
  ++next_;
  ++waits_;
  for (; next_ < demo_.entries.size() && demo_.entries[next_].isEvent(); ++next_)
    Deliver(sink, demo_.entries[next_].input);
}

void ReplayHost::Present(Picture& picture) {
  if (window_ == nullptr && lend_) {
    // Nothing else reads the machine's pixels. Version 2's hash reads only the spans presented
    // since: the machine holds the picture and composes none. Version 1's reads every row
    // from the first changed one at every frame line: from the machine's own frame.
    if (demo_.format_version == 1 || convert_version_ == 1) {
      picture_.Lend(picture);
    } else {
      picture_.Hold(picture);
    }
    return;
  }
  picture_.Take(picture);
  if (window_ != nullptr) window_->Present(picture);
}

StartOutcome ReplayHost::StartProgram(const StartRequest& request) {
  const DemoEntry* e = peek();
  if (e == nullptr) throw DemoEnded{"the demo ends here"};
  // The recording writes "handoff" only for a program found and about to start; a program not
  // found (or a start that failed before that) left no line, and the report's wait followed.
  if (e->kind == DemoEntry::Kind::kFrame || e->kind == DemoEntry::Kind::kWait)
    return StartOutcome::NotFound();
  if (e->kind != DemoEntry::Kind::kHandOff)
    diverge(*e, "the program hands over to \"" + request.name + "\" here");
  ++next_;
  if (request.before_start) request.before_start();
  throw DemoEnded{"the recorded game handed over to \"" + request.name + "\" here"};
}

void ReplayHost::ProgramEnded(int status) {
  const DemoEntry* e = peek();
  if (e == nullptr || (e->kind == DemoEntry::Kind::kExit && e->status == status)) return;
  diverge(*e, "the program ended here with status " + std::to_string(status));
}

void ReplayHost::HoldUntilStopped() {
  if (window_ == nullptr) return;
  // The machine that drew the window's last picture is gone: the window is given this host's
  // own copy, which lives as long as this host, to show again from now on.
  KeptShown shown(picture_.frame());
  try {
    if (!picture_.empty()) onWindow([&] { window_->Present(shown); });
    for (;;) onWindow([&] { window_->WaitFor(stop_watch_, WaitDeadlines{}); });
  } catch (const ReplayStopped&) {
  }
}

std::string ConvertedDemo(const Demo& demo, const std::vector<uint64_t>& frame_hashes,
                          std::string& error) {
  std::string text = DemoHeader(demo.program_version);
  size_t frames = 0;
  for (const DemoEntry& e : demo.entries) {
    if (e.kind != DemoEntry::Kind::kFrame) {
      text += FormatEntry(e) + "\n";
      continue;
    }
    if (frames == frame_hashes.size()) {
      error = "the replay did not reach the frame line on line " + std::to_string(e.line);
      return std::string();
    }
    DemoEntry converted = e;
    converted.hash = frame_hashes[frames++];
    text += FormatEntry(converted) + "\n";
  }
  if (frames != frame_hashes.size()) {
    error = "the replay matched more frame lines than the demo has";
    return std::string();
  }
  return text;
}

}  // namespace zp
