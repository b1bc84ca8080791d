// The machine: polling and presenting, clock ticks, random numbers, pause, timer, BIOS area.
#include "platform/machine.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace zp {

namespace {
Machine* g_machine = nullptr;

// Polls in a row that found nothing new before the machine waits for the host. Every wait of
// the program makes at most four polls a pass, so this is always a whole pass with no news.
constexpr int kIdlePollsBeforeWait = 8;
// Text blink: 16 frames shown, 16 hidden, of the 70 Hz refresh.
constexpr uint64_t kBlinkHalfPeriodUs = 16 * 1000000ull / 70;
// Tick rate 1,193,182 / 65,536 Hz: microseconds per tick = 65,536,000,000 / 1,193,182.
constexpr uint64_t kTickNum = 1193182;
constexpr uint64_t kTickDen = 65536000000ull;
}  // namespace

Machine& TheMachine() { return *g_machine; }
void InstallMachine(Machine* machine) { g_machine = machine; }

bool Keyboard::Push(uint8_t ascii, uint8_t scan) {
  if (count_ == kCapacity) return false;  // kept: a full buffer drops further keys
  keys_[(head_ + count_) % kCapacity] = static_cast<uint16_t>(scan << 8 | ascii);
  ++count_;
  return true;
}

bool Keyboard::Pop(uint8_t& ascii, uint8_t& scan) {
  if (count_ == 0) return false;
  uint16_t k = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  ascii = static_cast<uint8_t>(k & 0xFF);
  scan = static_cast<uint8_t>(k >> 8);
  return true;
}

uint16_t DataSegment::Define(const void* data, int n) {
  n = std::clamp(n, 0, 65536 - next_);
  uint16_t offset = static_cast<uint16_t>(next_);
  std::memcpy(bytes_.data() + next_, data, static_cast<size_t>(n));
  next_ = std::min(65536, (next_ + n + 1) & ~1);
  return offset;
}

Machine::Machine(Host& host)
    : host_(host),
      frame_(std::max(kTextPixelWidth * kTextPixelHeight, kScreenWidth * kScreenHeight)),
      page_(kScreenWidth * kScreenHeight) {}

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

uint64_t Machine::TicksOfMicros(uint64_t us) {
  return (us / kTickDen) * kTickNum + (us % kTickDen) * kTickNum / kTickDen;
}

uint64_t Machine::MicrosOfTick(uint64_t t) {
  // The first microsecond at which TicksOfMicros reaches t.
  uint64_t q = t / kTickNum, r = t % kTickNum;
  return q * kTickDen + (r * kTickDen + kTickNum - 1) / kTickNum;
}

uint64_t Machine::Ticks() { return TicksOfMicros(host_.NowMicros()); }

bool Machine::blinkVisible(uint64_t now_us) const { return (now_us / kBlinkHalfPeriodUs) % 2 == 0; }

Frame Machine::Compose() {
  if (display_.mode() == DisplayMode::kText) {
    ComposeText(display_, blinkVisible(host_.NowMicros()), frame_.data());
    return Frame{kTextPixelWidth, kTextPixelHeight, frame_.data()};
  }
  if (display_.mode() == DisplayMode::kGraphics) {
    std::memcpy(page_.data(), display_.memory(), page_.size());
    mouse_.DrawPointer(page_.data());
  } else {
    std::fill(page_.begin(), page_.end(), 0);
  }
  for (size_t i = 0; i < page_.size(); ++i) frame_[i] = kPalette[page_[i] & 15];
  return Frame{kScreenWidth, kScreenHeight, frame_.data()};
}

bool Machine::PresentIfChanged() {
  int warp_x, warp_y;
  if (mouse_.takeWarp(warp_x, warp_y)) host_.WarpPointer(warp_x, warp_y);
  uint64_t key[3] = {display_.generation(), 0, 0};
  if (display_.mode() == DisplayMode::kGraphics) key[1] = mouse_.generation();
  if (display_.mode() == DisplayMode::kText && display_.anyBlinking())
    key[2] = 1 + (blinkVisible(host_.NowMicros()) ? 1 : 0);
  if (std::equal(key, key + 3, presented_key_)) return false;
  std::copy(key, key + 3, presented_key_);
  host_.Present(Compose());
  return true;
}

uint64_t Machine::nextDeadline(bool* picture_only, bool with_timer) {
  uint64_t deadline = kNoDeadline;
  const bool timer = with_timer && timer_armed_;
  if (timer) deadline = MicrosOfTick(timer_deadline_);
  bool blink_first = false;
  if (display_.mode() == DisplayMode::kText && display_.anyBlinking()) {
    uint64_t now = host_.NowMicros();
    uint64_t flip = (now / kBlinkHalfPeriodUs + 1) * kBlinkHalfPeriodUs;
    blink_first = flip < deadline;
    deadline = std::min(deadline, flip);
  }
  if (picture_only) *picture_only = blink_first && !timer;
  return deadline;
}

void Machine::Poll() {
  input_seen_ = false;
  host_.Pump(*this);
  bool presented = PresentIfChanged();
  if (input_seen_ || presented || !keyboard_.empty()) {
    idle_polls_ = 0;
    return;
  }
  if (++idle_polls_ < kIdlePollsBeforeWait) return;
  idle_polls_ = 0;
  bool picture_only = false;
  uint64_t deadline = nextDeadline(&picture_only, true);
  if (deadline <= host_.NowMicros()) return;  // something is due now: let the program see it
  host_.WaitFor(*this, deadline, picture_only);
  PresentIfChanged();
}

void Machine::SeedRandom(float v) { random_.seed(std::bit_cast<uint32_t>(v)); }

void Machine::QueueFractions(const std::vector<double>& fractions) {
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(queued_next_));
  queued_next_ = 0;
  for (double f : fractions) queued_.push_back(f >= 0.0 && f < 1.0 ? f : 0.0);
}

double Machine::RandomFraction() {
  if (queued_next_ < queued_.size()) return queued_[queued_next_++];
  return static_cast<double>(random_() >> 8) / 16777216.0;  // k / 2^24
}

void Machine::PauseSeconds(int n) {
  uint64_t end = Ticks() + static_cast<uint64_t>(std::max(0, n)) * 182 / 10;
  for (;;) {
    host_.Pump(*this);
    PresentIfChanged();
    if (!keyboard_.empty() || Ticks() >= end) return;
    // No check point lies in a pause: the timer's expiry is not what it waits for.
    host_.WaitFor(*this, std::min(MicrosOfTick(end), nextDeadline(nullptr, false)), false);
  }
}

void Machine::ArmTimer(int seconds, void (*handler)()) {
  timer_armed_ = true;
  timer_handler_ = handler;
  timer_period_ = static_cast<uint64_t>(std::max(0, seconds)) * 182 / 10;
  timer_deadline_ = Ticks() + timer_period_;
}

void Machine::DisarmTimer() { timer_armed_ = false; }

void Machine::CheckPoint() {
  if (!timer_armed_ || Ticks() < timer_deadline_) return;
  // The count starts afresh, as the periodic timer event does; the handler normally disarms.
  timer_deadline_ = Ticks() + timer_period_;
  if (timer_handler_) timer_handler_();
}

void Machine::Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t physical = static_cast<uint32_t>(segment) * 16 + offset;
  if (physical >= 0x400 && physical < 0x500) bios_[physical - 0x400] = value;
}

uint8_t Machine::Peek(uint16_t segment, uint16_t offset) const {
  uint32_t physical = static_cast<uint32_t>(segment) * 16 + offset;
  return (physical >= 0x400 && physical < 0x500) ? bios_[physical - 0x400] : 0;
}

std::string Machine::CommunicationAreaHex() const {
  std::string hex;
  char buf[3];
  for (int i = 0xF0; i <= 0xFF; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bios_[i]);
    hex += buf;
  }
  return hex;
}

void Machine::WaitForKey() {
  for (;;) {
    host_.Pump(*this);
    PresentIfChanged();
    if (!keyboard_.empty()) return;
    // No check point follows: an armed timer (left so by Esc) must not wake this wait.
    bool picture_only = false;
    uint64_t deadline = nextDeadline(&picture_only, false);
    host_.WaitFor(*this, deadline, picture_only);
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
