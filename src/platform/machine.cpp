// The machine: polling, waiting and presenting over the host, pauses, the timer's check point
// and the fatal-error report.
#include "platform/machine.h"

namespace zp {

namespace {
Machine* g_machine = nullptr;

// A requirement on the program: every wait of the program polls the machine (reads the
// driver's position or press counts, or polls the keyboard) at most this many times a pass.
// The board wait and the carrying wait make four polls a pass, the others fewer.
constexpr int kMaxPollsPerWaitPass = 4;
// Polls in a row that found nothing new before the machine waits for the host: two whole
// passes, so the program has seen every change before it is put to sleep.
constexpr int kIdlePollsBeforeWait = 2 * kMaxPollsPerWaitPass;
// A flood of input beyond this many queued events merges motions that follow each other.
constexpr size_t kQueueMergeAbove = 1024;
// The longest a motion holds back the input after it, should the program not poll.
constexpr uint64_t kMotionHoldUs = 10000;
}  // namespace

Machine& TheMachine() { return *g_machine; }
void InstallMachine(Machine* machine) { g_machine = machine; }

Machine::Machine(Host& host) : host_(host) {}

Machine::~Machine() {
  if (g_machine == this) g_machine = nullptr;
}

void Machine::PointerMoved(int x, int y) {
  if (queue_.size() > kQueueMergeAbove && queue_.back().kind == InputEvent::Kind::kMotion) {
    queue_.back().a = x;
    queue_.back().b = y;
    return;
  }
  queue_.push_back({InputEvent::Kind::kMotion, x, y});
}

void Machine::ButtonChanged(int button, bool down) {
  queue_.push_back({InputEvent::Kind::kButton, button, down ? 1 : 0});
}

void Machine::KeyTyped(uint8_t ascii, uint8_t scan) {
  queue_.push_back({InputEvent::Kind::kKey, ascii, scan});
}

void Machine::apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::kMotion:
      mouse_.HostMoved(e.a, e.b);
      break;
    case InputEvent::Kind::kButton:
      mouse_.HostButton(e.a, e.b != 0);
      break;
    case InputEvent::Kind::kKey:
      keyboard_.Push(static_cast<uint8_t>(e.a), static_cast<uint8_t>(e.b));
      break;
  }
}

bool Machine::applyQueued() {
  bool any = false;
  if (!queue_.empty() && polls_ < held_until_poll_ && host_.NowMicros() < held_until_us_)
    return false;
  while (!queue_.empty()) {
    const InputEvent e = queue_.front();
    queue_.pop_front();
    apply(e);
    any = true;
    if (e.kind == InputEvent::Kind::kMotion) {
      held_until_poll_ = polls_ + kMaxPollsPerWaitPass;
      held_until_us_ = host_.NowMicros() + kMotionHoldUs;
      break;
    }
  }
  return any;
}

void Machine::applyAllQueued() {
  for (const InputEvent& e : queue_) apply(e);
  queue_.clear();
  held_until_poll_ = 0;
  held_until_us_ = 0;
}

uint64_t Machine::Ticks() { return TicksOfMicros(host_.NowMicros()); }

void Machine::UseRandomSource(RandomSource* source) {
  random_ = source != nullptr ? source : &own_random_;
}

Frame Machine::Compose() { return presenter_.Compose(display_, mouse_, host_.NowMicros()); }

bool Machine::PresentIfChanged() {
  int warp_x, warp_y;
  if (mouse_.takeWarp(warp_x, warp_y)) host_.WarpPointer(warp_x, warp_y);
  return presenter_.PresentIfChanged(host_, display_, mouse_);
}

WaitDeadlines Machine::deadlinesOfWait(CheckPointFollows check_point) {
  WaitDeadlines d;
  if (check_point == CheckPointFollows::kYes && timer_.armed())
    d.program_us = MicrosOfTick(timer_.expiryTick());
  d.picture_us = Presenter::NextPictureChange(display_, host_.NowMicros());
  return d;
}

void Machine::Poll() {
  ++polls_;
  host_.Pump(*this);
  const bool applied = applyQueued();
  const bool presented = PresentIfChanged();
  if (applied || presented || !queue_.empty() || !keyboard_.empty()) {
    idle_polls_ = 0;
    return;
  }
  if (++idle_polls_ < kIdlePollsBeforeWait) return;
#ifdef ZEPHORANDULE_BUSY_POLL
  return;  // a build for comparison: the program polls back to back and never sleeps
#endif
  idle_polls_ = 0;
  const WaitDeadlines until = deadlinesOfWait(CheckPointFollows::kYes);
  if (until.earliest() <= host_.NowMicros()) return;  // something is due now: let the program see it
  host_.WaitFor(*this, until);
  applyQueued();
  PresentIfChanged();
}

void Machine::PauseSeconds(int n) {
  const uint64_t end = Ticks() + TicksOfSeconds(n);
  for (;;) {
    host_.Pump(*this);
    applyAllQueued();  // a pause reads only the keyboard: order does not matter to it
    PresentIfChanged();
    if (!keyboard_.empty() || Ticks() >= end) return;
    // No check point lies in a pause: the timer's expiry is not what it waits for.
    WaitDeadlines until = deadlinesOfWait(CheckPointFollows::kNo);
    until.program_us = MicrosOfTick(end);
    host_.WaitFor(*this, until);
  }
}

void Machine::CheckPoint() {
  if (InactivityTimer::Handler handler = timer_.TakeExpiry(Ticks())) handler();
}

void Machine::WaitForKey() {
  for (;;) {
    host_.Pump(*this);
    applyAllQueued();
    PresentIfChanged();
    if (!keyboard_.empty()) return;
    // No check point follows: an armed timer (left so by Esc) must not wake this wait.
    host_.WaitFor(*this, deadlinesOfWait(CheckPointFollows::kNo));
  }
}

void Machine::FatalError(const std::string& message) {
  display_.WriteLine(message);
  display_.WriteLine("Hit any key to return to system");
  WaitForKey();
  uint8_t a, s;
  keyboard_.Pop(a, s);
  throw ProgramExit{1};
}

}  // namespace zp
