// The machine the game runs on, assembled from its parts over one Host: display and presenter,
// mouse driver, keyboard, clock and inactivity timer, random numbers, data segment, BIOS data
// area and the request to start another program.
#pragma once
#include <cstdint>
#include <string>

#include "platform/bios_area.h"
#include "platform/clock.h"
#include "platform/data_segment.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/input_queue.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/presenter.h"
#include "platform/random.h"

namespace zp {

class Machine final : public InputSink {
 public:
  explicit Machine(Host& host);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host() { return host_; }
  Display& display() { return display_; }
  MouseDriver& mouse() { return mouse_; }
  Keyboard& keyboard() { return keyboard_; }
  DataSegment& data() { return data_; }
  BiosDataArea& bios() { return bios_; }
  const BiosDataArea& bios() const { return bios_; }

  // InputSink: the host pushes input here. It is queued and reaches the driver and the
  // keyboard buffer in order, one event at a time, where the program waits (the rule is
  // InputQueue's, platform/input_queue.h).
  void PointerMoved(int x, int y) override;
  void ButtonChanged(int button, bool down) override;
  void KeyTyped(uint8_t ascii, uint8_t scan) override;
  // Input taken from the host that has not reached the driver or the keyboard buffer yet.
  size_t queuedInput() const { return queue_.size(); }
  const InputQueue& inputQueue() const { return queue_; }
  // Polls made so far (every read of the driver's position or press counts, every PollKey).
  uint64_t polls() const { return polls_; }

  // A poll point: takes the host's pending input, hands queued input on, presents a changed
  // picture, and after a run of polls that found nothing new (two whole passes of any of the
  // program's waits), hands the next queued event on or, with none queued, waits for input or
  // the next deadline that can change what the program sees (timer expiry, blink phase).
  // Called by every polling service.
  void Poll();
  // Presents the composed picture if it changed since the last present; true when it did.
  // Also hands a pointer position set by the program to the host.
  bool PresentIfChanged();
  // Composes the picture as the host would show it now (text 720x400, graphics 640x480 with
  // the pointer). The buffer stays valid until the next call.
  Frame Compose();

  // 18.2 Hz ticks since the host started.
  uint64_t Ticks();

  // Random numbers come from `source` from now on (nullptr: the machine's own again). The
  // source must outlive its use here.
  void UseRandomSource(RandomSource* source);
  void SeedRandom(float v) { random_->Seed(v); }
  double RandomFraction() { return random_->Fraction(); }  // 0 <= f < 1

  // Waits n seconds (18 ticks for n = 1); a key in the buffer ends it at once, unread.
  void PauseSeconds(int n);

  // The inactivity timer. Arm: a count of `seconds` (1092 ticks for 60) from now, restarting
  // an armed one. Disarm: stops it and drops an unhandled expiry.
  void ArmTimer(int seconds, void (*handler)()) { timer_.Arm(Ticks(), seconds, handler); }
  void DisarmTimer() { timer_.Disarm(); }
  bool timerArmed() const { return timer_.armed(); }
  uint64_t timerExpiryTick() const { return timer_.expiryTick(); }
  // True while PauseSeconds runs.
  bool pausing() const { return pausing_; }
  // A check point: when the armed timer's count has run out, runs its handler here (the
  // count then starts afresh, as the periodic timer event does). The handler may throw.
  void CheckPoint();

  // Asks the host to start the program `name` in this one's place, with the communication
  // area as it is now (Host::StartProgram; where a host looks and how it starts a program are
  // its own). Never returns: a program started without replacing this process ends this one
  // with ProgramExit{kExitHandedOver}; when nothing is found it writes "File not found", when
  // the start failed the host's reason (such as a #! line ending in a carriage return or a
  // program for another machine), then "Hit any key to return to system", waits for a key and
  // throws ProgramExit{kExitNoLauncher}.
  [[noreturn]] void StartProgram(const std::string& name);

  // Writes a fatal-error report over the screen, waits for a key, throws
  // ProgramExit{kExitNoLauncher}.
  [[noreturn]] void FatalError(const std::string& message);

  // Blocks until a key is in the buffer (used by the error report only).
  void WaitForKey();

 private:
  // Whether a check point follows a wait, so that the timer's expiry is something the program
  // reads at its end. Pauses and the error report's key wait have none.
  enum class CheckPointFollows { kNo, kYes };
  WaitDeadlines deadlinesOfWait(CheckPointFollows check_point);
  // Takes an event from the host into the queue; a flood's overflow reaches the driver at once.
  void take(const InputEvent& e);
  // Hands the next queued event on if it may go now; true when one did.
  bool handOnAtPoll();
  // The place where the program would wait: hands the next queued event on instead, if any;
  // true when one did.
  bool handOnAtWaitPoint();
  // The driver and the keyboard buffer as the end of the input path.
  struct Devices final : InputSink {
    explicit Devices(Machine& m) : machine(m) {}
    void PointerMoved(int x, int y) override;
    void ButtonChanged(int button, bool down) override;
    void KeyTyped(uint8_t ascii, uint8_t scan) override;
    Machine& machine;
  };
  void apply(const InputEvent& e);
  // The loop of the waits that read only the keyboard (pauses, the report's key wait): until a
  // key is in the buffer or `end_us` (kNoDeadline: never) has come. Neither has a check point
  // after it, so an armed timer does not wake it.
  void waitForKeyOrTime(uint64_t end_us);

  Host& host_;
  Display display_;
  Presenter presenter_;
  MouseDriver mouse_;
  Keyboard keyboard_;
  DataSegment data_;
  BiosDataArea bios_;
  MersenneRandom own_random_;
  RandomSource* random_ = &own_random_;
  InactivityTimer timer_;

  InputQueue queue_;
  Devices devices_{*this};
  uint64_t polls_ = 0;  // polls made so far
  int idle_polls_ = 0;  // polls in a row that found nothing new
  bool pausing_ = false;
};

// The machine the program runs on; set by the start-up (or a test) before the game runs.
Machine& TheMachine();
void InstallMachine(Machine* machine);

}  // namespace zp
