// Host input on its way to the mouse driver and the keyboard buffer: the one rule by which input
// that arrives in a burst reads exactly as the same input spread out in time.
#pragma once
#include <array>
#include <cstddef>

#include "platform/host.h"

namespace zp {

// A requirement on the program: every polling wait reads the machine (the driver's position or
// press counts, or the keyboard) at most this many times a pass. The board and carrying waits
// read it four times a pass, the title and face waits twice.
inline constexpr int kMaxPollsPerWaitPass = 4;
// Polls in a row that found nothing new before the machine treats the program as waiting: two
// whole passes, so the program has read everything it was given and acted on it.
inline constexpr int kIdlePollsBeforeWait = 2 * kMaxPollsPerWaitPass;

// The rule. A device reports milliseconds apart, and a program that polls back to back reads
// each report and acts on it long before the next one comes. A host may deliver many reports at
// one moment (a burst: touch, input piled up while a frame was drawn, a remote desktop, a
// script). So the queue hands events on one at a time, in order:
//   - the first event of a burst goes on at once when the program is waiting for input (it has
//     made kIdlePollsBeforeWait polls with nothing new since the last event went on);
//   - every further event waits until the program is waiting again: it goes on exactly where
//     the machine would otherwise have gone to sleep, after whole passes with nothing new, and
//     so where the same event would have woken it had it come later;
//   - the pauses and the error report's key wait, which read only the keyboard, take one event
//     at each place they would sleep, so a burst goes on at once up to its first key, which
//     ends them; what follows the key waits for the program's next wait.
// Nothing is merged below kCapacity events. Beyond it (a flood no device makes) the oldest
// event goes to the driver at once: the driver keeps the last position and counts every press
// and release, as it does for anything a program reads too slowly.
//
// The queue keeps no time: what it does depends only on the order of events and of the
// program's polls, so a replay on a virtual clock hands input on exactly as the window did.
class InputQueue {
 public:
  static constexpr size_t kCapacity = 1024;

  // Takes an event from the host. When the queue is full, the oldest event comes out in
  // `overflow` (true returned) and must reach the driver or the keyboard buffer at once.
  bool Push(const InputEvent& e, InputEvent& overflow);
  // At a poll: the next event when one may go on now (the program was waiting when it came).
  bool TakeAtPoll(InputEvent& out);
  // Where the program would otherwise wait for input: from here on the next event may go on,
  // and it does now if there is one.
  bool TakeAtWaitPoint(InputEvent& out);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The most events the queue has held at once.
  size_t highWater() const { return high_water_; }

 private:
  bool takeFront(InputEvent& out);

  std::array<InputEvent, kCapacity> ring_{};
  size_t head_ = 0;  // index of the oldest event
  size_t size_ = 0;
  size_t high_water_ = 0;
  bool ready_ = true;
};

}  // namespace zp
