// The machine the game runs on: display, mouse driver, keyboard, clock, timer, random numbers,
// BIOS data area, program data segment and hand-off, over one Host.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/mouse.h"

namespace zp {

// The BIOS keyboard buffer: 15 keys; further keys are dropped until one is read.
class Keyboard {
 public:
  static constexpr int kCapacity = 15;
  // Adds a key (ascii 0 for an extended key with its scan code); false when the buffer is full.
  bool Push(uint8_t ascii, uint8_t scan);
  // Takes the oldest key; false when empty.
  bool Pop(uint8_t& ascii, uint8_t& scan);
  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<uint16_t, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

// The program's data segment: 64 KiB that driver requests address by offset (DS:DX).
class DataSegment {
 public:
  DataSegment() : bytes_(65536, 0) {}
  // Copies n bytes into the segment at the next free, word-aligned offset and returns it.
  uint16_t Define(const void* data, int n);
  const uint8_t* at(uint16_t offset) const { return bytes_.data() + offset; }
  uint8_t* at(uint16_t offset) { return bytes_.data() + offset; }

 private:
  std::vector<uint8_t> bytes_;
  int next_ = 16;  // offset 0 is never handed out
};

// Thrown to end the program with a status; the executable's main catches it.
struct ProgramExit {
  int status;
};

class Machine final : public InputSink {
 public:
  explicit Machine(Host& host);
  ~Machine() override;

  Host& host() { return host_; }
  Display& display() { return display_; }
  MouseDriver& mouse() { return mouse_; }
  Keyboard& keyboard() { return keyboard_; }
  DataSegment& data() { return data_; }

  // InputSink: the host pushes input here.
  void PointerMoved(int x, int y) override;
  void ButtonChanged(int button, bool down) override;
  void KeyTyped(uint8_t ascii, uint8_t scan) override;

  // A poll point: takes the host's pending input, presents a changed picture, and after a run
  // of polls that found nothing new, waits for input or the next deadline that can change what
  // the program sees (timer expiry, blink phase). Called by every polling service.
  void Poll();
  // Presents the composed picture if it changed since the last present; true when it did.
  // Also hands a pointer position set by the program to the host.
  bool PresentIfChanged();
  // Composes the picture as the host would show it (text 720x400, graphics 640x480 with the
  // pointer). The buffer stays valid until the next call.
  Frame Compose();

  // 18.2 Hz ticks (1,193,182 / 65,536 Hz) since the host started.
  uint64_t Ticks();
  // Monotonic microseconds at which tick t begins.
  static uint64_t MicrosOfTick(uint64_t t);
  static uint64_t TicksOfMicros(uint64_t us);

  // Random numbers: mt19937 seeded from the bits of a single-precision value.
  void SeedRandom(float v);
  // k / 2^24 for k in 0..2^24-1.
  double RandomFraction();
  // For tests and tools: values RandomFraction hands out, in order, before the generator's own.
  // Each must lie in [0, 1).
  void QueueFractions(const std::vector<double>& fractions);
  size_t queuedFractions() const { return queued_.size() - queued_next_; }

  // Waits n seconds (18 ticks for n = 1); a key in the buffer ends it at once, unread.
  void PauseSeconds(int n);

  // The inactivity timer. Arm: a count of `seconds` (1092 ticks for 60) from now, restarting
  // an armed one. Disarm: stops it and drops an unhandled expiry.
  void ArmTimer(int seconds, void (*handler)());
  void DisarmTimer();
  bool timerArmed() const { return timer_armed_; }
  // A check point: when the armed timer's count has run out, runs its handler here (the
  // count then starts afresh, as the periodic timer event does). The handler may throw.
  void CheckPoint();

  // BIOS data area, segment 0x40: 256 bytes, physical 0x400..0x4FF, all 0 at start.
  void Poke(uint16_t segment, uint16_t offset, uint8_t value);
  uint8_t Peek(uint16_t segment, uint16_t offset) const;
  // The inter-application communication area 0040:00F0..00FF as 32 lowercase hex digits.
  std::string CommunicationAreaHex() const;

  // Replaces this process by the program `name` from the current directory: "NAME.EXE" in any
  // case, or on POSIX a file named exactly `name`. Never returns: on failure it writes the
  // message and "Hit any key to return to system", waits for a key and throws ProgramExit{1}.
  [[noreturn]] void StartProgram(const std::string& name);

  // Writes a fatal-error report over the screen, waits for a key, throws ProgramExit{1}.
  [[noreturn]] void FatalError(const std::string& message);

  // Blocks until a key is in the buffer (used by the error report only).
  void WaitForKey();

 private:
  // The next moment something can change; picture_only when only the picture changes then.
  // with_timer: count the timer's expiry (only waits that a check point follows may).
  uint64_t nextDeadline(bool* picture_only, bool with_timer);
  bool blinkVisible(uint64_t now_us) const;

  Host& host_;
  Display display_;
  MouseDriver mouse_;
  Keyboard keyboard_;
  DataSegment data_;
  std::array<uint8_t, 256> bios_{};
  std::mt19937 random_{0};
  std::vector<double> queued_;
  size_t queued_next_ = 0;

  bool timer_armed_ = false;
  uint64_t timer_deadline_ = 0;  // ticks
  uint64_t timer_period_ = 0;    // ticks: 1092 for 60 s
  void (*timer_handler_)() = nullptr;

  int idle_polls_ = 0;
  bool input_seen_ = false;
  uint64_t presented_key_[3] = {~0ull, ~0ull, ~0ull};
  std::vector<uint32_t> frame_;
  std::vector<uint8_t> page_;
};

// The machine the program runs on; set by the start-up (or a test) before the game runs.
Machine& TheMachine();
void InstallMachine(Machine* machine);

}  // namespace zp
