// The machine: polling, waiting and presenting over the host, pauses, the timer's check point
// and the fatal-error report.
#include "platform/machine.h"

#include <algorithm>

namespace zp {

namespace {
Machine* g_machine = nullptr;
}  // namespace

Machine& TheMachine() { return *g_machine; }
void InstallMachine(Machine* machine) { g_machine = machine; }

Machine::Machine(Host& host) : host_(host) {}

Machine::~Machine() {
  if (g_machine == this) g_machine = nullptr;
}

void Machine::PointerMoved(int x, int y) { take(InputEvent::Motion({x, y})); }

void Machine::ButtonChanged(int button, bool down) { take(InputEvent::Button(button, down)); }

void Machine::KeyTyped(uint8_t ascii, uint8_t scan) { take(InputEvent::Key({ascii, scan})); }

void Machine::take(const InputEvent& e) {
  InputEvent overflow;
  if (queue_.Push(e, overflow)) apply(overflow);
}

void Machine::Devices::PointerMoved(int x, int y) { machine.mouse_.HostMoved(x, y); }
void Machine::Devices::ButtonChanged(int button, bool down) {
  machine.mouse_.HostButton(button, down);
}
void Machine::Devices::KeyTyped(uint8_t ascii, uint8_t scan) {
  machine.keyboard_.Push(ascii, scan);
}

void Machine::apply(const InputEvent& e) { Deliver(devices_, e); }

bool Machine::handOnAtPoll() {
  InputEvent e;
  if (!queue_.TakeAtPoll(e)) return false;
  apply(e);
  return true;
}

bool Machine::handOnAtWaitPoint() {
  InputEvent e;
  if (!queue_.TakeAtWaitPoint(e)) return false;
  apply(e);
  return true;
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
  const bool applied = handOnAtPoll();
  const bool presented = PresentIfChanged();
  if (applied || presented || !keyboard_.empty()) {
    idle_polls_ = 0;
    return;
  }
  if (++idle_polls_ < kIdlePollsBeforeWait) return;
  idle_polls_ = 0;
  const WaitDeadlines until = deadlinesOfWait(CheckPointFollows::kYes);
  if (until.earliest() <= host_.NowMicros())
    return;  // something is due now: let the program see it
  // The program has read all it was given: the next input goes on here, or is waited for.
  if (handOnAtWaitPoint()) {
    PresentIfChanged();
    return;
  }
  host_.WaitFor(*this, until);
  handOnAtPoll();
  PresentIfChanged();
}

void Machine::waitForKeyOrTime(uint64_t end_us) {
  for (;;) {
    host_.Pump(*this);
    handOnAtPoll();
    PresentIfChanged();
    if (!keyboard_.empty() || host_.NowMicros() >= end_us) return;
    // Neither reads the driver: each place it would sleep hands the next event on, so a burst
    // goes on at once up to the key that ends the wait.
    if (handOnAtWaitPoint()) continue;
    WaitDeadlines until = deadlinesOfWait(CheckPointFollows::kNo);
    until.program_us = std::min(until.program_us, end_us);
    until.key_only = true;
    host_.WaitFor(*this, until);
  }
}

void Machine::PauseSeconds(int n) {
  // No check point lies in a pause: the timer's expiry is not what it waits for.
  const uint64_t end_us = MicrosOfTick(Ticks() + TicksOfSeconds(n));
  struct Pausing {  // set for the pause, however it ends (a host may throw ProgramExit)
    bool& flag;
    explicit Pausing(bool& f) : flag(f) { flag = true; }
    ~Pausing() { flag = false; }
  } pausing{pausing_};
  waitForKeyOrTime(end_us);
}

void Machine::CheckPoint() {
  if (InactivityTimer::Handler handler = timer_.TakeExpiry(Ticks())) handler();
}

void Machine::WaitForKey() {
  // No check point follows: an armed timer (left so by Esc) must not wake this wait.
  waitForKeyOrTime(kNoDeadline);
}

void Machine::FatalError(const std::string& message) {
  display_.WriteLine(message);
  display_.WriteLine("Hit any key to return to system");
  WaitForKey();
  uint8_t a, s;
  keyboard_.Pop(a, s);
  throw ProgramExit{kExitNoLauncher};
}

void Machine::StartProgram(const std::string& name) {
  const StartOutcome outcome =
      host_.StartProgram(StartRequest{name, bios_.communicationArea(), {}});
  switch (outcome.kind) {
    case StartOutcome::Kind::kStarted:
      throw ProgramExit{kExitHandedOver};  // it runs elsewhere: nothing of this one is shown
    case StartOutcome::Kind::kNotFound:
      FatalError("File not found");
    case StartOutcome::Kind::kFailed:
      break;
  }
  FatalError(outcome.reason);
}

}  // namespace zp
