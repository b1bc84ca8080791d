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
}  // namespace

Machine& TheMachine() { return *g_machine; }
void InstallMachine(Machine* machine) { g_machine = machine; }

Machine::Machine(Host& host) : host_(host) {}

Machine::~Machine() {
  if (g_machine == this) g_machine = nullptr;
}

void Machine::PointerMoved(int x, int y) {
  mouse_.HostMoved(x, y);
  input_seen_ = true;
}

void Machine::ButtonChanged(int button, bool down) {
  mouse_.HostButton(button, down);
  input_seen_ = true;
}

void Machine::KeyTyped(uint8_t ascii, uint8_t scan) {
  keyboard_.Push(ascii, scan);
  input_seen_ = true;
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
  input_seen_ = false;
  host_.Pump(*this);
  const bool presented = PresentIfChanged();
  if (input_seen_ || presented || !keyboard_.empty()) {
    idle_polls_ = 0;
    return;
  }
  if (++idle_polls_ < kIdlePollsBeforeWait) return;
  idle_polls_ = 0;
  const WaitDeadlines until = deadlinesOfWait(CheckPointFollows::kYes);
  if (until.earliest() <= host_.NowMicros()) return;  // something is due now: let the program see it
  host_.WaitFor(*this, until);
  PresentIfChanged();
}

void Machine::PauseSeconds(int n) {
  const uint64_t end = Ticks() + TicksOfSeconds(n);
  for (;;) {
    host_.Pump(*this);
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
