// The headless host: a script of input at virtual times, and a clock that jumps when idle.
#include "host/headless/headless_host.h"

#include <algorithm>
#include <cmath>

#ifdef _WIN32
#include "hostkit/launcher_windows.h"
#else
#include "hostkit/launcher.h"
#endif

namespace zp {

namespace {
// A program that polls this often without ever waiting is taken to be stuck.
constexpr uint64_t kRunawayPumps = 50'000'000;
// Zero and negative times become 0, so After with a negative value leaves the cursor where it is.
// Others round to the nearest microsecond: 0.25 becomes 250,000.
uint64_t ToMicros(double seconds) {
  return seconds <= 0 ? 0 : static_cast<uint64_t>(std::llround(seconds * 1e6));
}
}  // namespace

HeadlessHost& HeadlessHost::At(double seconds) {
  cursor_us_ = ToMicros(seconds);
  return *this;
}

HeadlessHost& HeadlessHost::After(double seconds) {
  cursor_us_ += ToMicros(seconds);
  return *this;
}

// The 0 the builders pass as time is replaced by the cursor. The search starts at next_, so
// delivered events stay untouched, and an event placed in the past is simply due at the next
// delivery. With 100, 200 and 200 pending, a new 200 goes last.
HeadlessHost& HeadlessHost::add(const Event& event) {
  Event e = event;
  e.at_us = cursor_us_;
  // Keep the pending part sorted by time; equal times keep the order they were added in.
  auto pos = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), e,
                              [](const Event& x, const Event& y) { return x.at_us < y.at_us; });
  events_.insert(pos, e);
  return *this;
}

HeadlessHost& HeadlessHost::Move(int x, int y) {
  return add({0, false, InputEvent::Motion({x, y})});
}
HeadlessHost& HeadlessHost::Down(int button) {
  return add({0, false, InputEvent::Button(button, true)});
}
HeadlessHost& HeadlessHost::Up(int button) {
  return add({0, false, InputEvent::Button(button, false)});
}
// Both events get the same time; add keeps equal times in call order, so the press comes before
// the release.
HeadlessHost& HeadlessHost::Click(int button) { return Down(button).Up(button); }
HeadlessHost& HeadlessHost::Key(uint8_t ascii, uint8_t scan) {
  return add({0, false, InputEvent::Key({ascii, scan})});
}
HeadlessHost& HeadlessHost::Leave() { return add({0, true, {}}); }

uint64_t HeadlessHost::ToMicrosForStop(double seconds) { return ToMicros(seconds); }

void HeadlessHost::Advance(double seconds) { now_us_ += ToMicros(seconds); }

// Wraps at midnight: a start of 86,390 with 20 virtual seconds gone gives 10.
double HeadlessHost::LocalSecondsSinceMidnight() {
  return std::fmod(time_of_day_ + static_cast<double>(now_us_) / 1e6, 86400.0);
}

bool HeadlessHost::deliverDue(InputSink& sink) {
  bool any = false;
  while (next_ < events_.size() && events_[next_].at_us <= now_us_) {
    // The event is copied and next_ moved on before delivery, so a sink that adds to the script
    // can't invalidate it or get it twice.
    Event e = events_[next_++];
    if (e.leave) {
      pointer_.Left();
      continue;  // nothing reaches the game
    }
    // The script's point is the real pointer's here. It is kept in real_ for WarpPointer to anchor
    // on, and the sink gets the mapped point instead.
    if (refuse_warps_ && e.input.kind == InputEvent::Kind::kMotion) {
      real_ = e.input.point;
      e.input.point = pointer_.Follow(real_);
    }
    Deliver(sink, e.input);
    any = true;
  }
  return any;
}

bool HeadlessHost::Pump(InputSink& sink) {
  // Only WaitFor resets this count.
  if (++pumps_since_wait_ > kRunawayPumps)
    throw ScriptEnded("the program polled 50,000,000 times without waiting");
  return deliverDue(sink);
}

void HeadlessHost::WaitFor(InputSink& sink, const WaitDeadlines& deadlines) {
  ++waits_;
  pumps_since_wait_ = 0;
  const uint64_t next = next_ < events_.size() ? events_[next_].at_us : kNoDeadline;
  // With no input left and nothing due that the program reads, only the picture would ever
  // change again: nothing is left to happen.
  const bool nothing_left = next == kNoDeadline && deadlines.program_us == kNoDeadline;
  // The clock jumps to whichever comes first: with input at 900 and a deadline at 400, it goes to
  // 400 and the input stays pending.
  const uint64_t until = nothing_left ? kNoDeadline : std::min(next, deadlines.earliest());
  if (until > stop_us_) {
    // Advance may have carried the clock past the stop time already; it must not run backwards.
    now_us_ = std::max(now_us_, stop_us_);
    throw ScriptEnded("stopped at the time the test asked for");
  }
  if (until == kNoDeadline)
    throw ScriptEnded("the script has ended and the program waits for input");
  // A deadline already past leaves the clock alone, but input that is due still goes out.
  now_us_ = std::max(now_us_, until);
  deliverDue(sink);
}

void HeadlessHost::Present(Picture& picture) {
  ++presents_;
  // Only the address is kept, so the picture must stay alive until it is read or replaced.
  picture_ = &picture;
  picture_read_ = false;
}

void HeadlessHost::readPicture() {
  if (picture_read_ || picture_ == nullptr) return;
  // One read serves all three getters, so the pixels and both sizes come from the same frame until
  // the next Present.
  picture_read_ = true;
  const Frame frame = picture_->Pixels();
  frame_w_ = frame.width;
  frame_h_ = frame.height;
  frame_.assign(frame.pixels, frame.pixels + static_cast<size_t>(frame.width) *
                                                 static_cast<size_t>(frame.height));
}

const std::vector<uint32_t>& HeadlessHost::lastFrame() {
  readPicture();
  return frame_;
}

int HeadlessHost::lastFrameWidth() {
  readPicture();
  return frame_w_;
}

int HeadlessHost::lastFrameHeight() {
  readPicture();
  return frame_h_;
}

void HeadlessHost::WarpPointer(int x, int y) {
  ++warps_;
  warp_x_ = x;
  warp_y_ = y;
  // With the pointer outside there is nothing to follow, so the warp is only recorded.
  if (refuse_warps_ && !pointer_.outside()) pointer_.Anchor({x, y}, real_);
}

StartOutcome HeadlessHost::StartProgram(const StartRequest& request) {
#ifdef _WIN32
  return StartChild(request, [this] { ++hand_offs_prepared_; });
#else
  return StartInPlace(request, [this] { ++hand_offs_prepared_; });
#endif
}

}  // namespace zp
