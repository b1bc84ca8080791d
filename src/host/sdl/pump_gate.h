// When the window host reads its display: at a poll only where something can be new, always
// before it sleeps; plain code, tested without SDL.
#pragma once
#include <cstdint>

namespace zp {

// The program asks the host for input at every poll, a dozen times a pointer move, and each read
// of the display's connection costs system calls even when nothing is there. The gate says when a
// poll reads it:
//   - whenever input is queued already on the program's side of the connection (the window
//     library's queue or the display library's, filled by another reply): it is read at once;
//   - when kRecheckUs have passed since the last read, so that a program that polls for long
//     without waiting still gets its input within that time;
//   - never otherwise: the host reads for real in every wait before it sleeps (Read then), so
//     what came meanwhile is taken there, where the program would have gone to sleep.
// What is read is never reordered: the host hands input on in the order the display gave it.
// `every_poll` (the busy-polling build for comparison) reads at every poll.
// Times are the host's microseconds, never decreasing.
class PumpGate {
 public:
  static constexpr uint64_t kRecheckUs = 1000;

  explicit PumpGate(bool every_poll = false) : every_poll_(every_poll) {}

  // At a poll: true when the display must be read now; `queued` says whether input waits already
  // on this side of the connection.
  bool ShouldRead(bool queued, uint64_t now_us) const {
    if (every_poll_ || queued || !read_) return true;
    return now_us < last_read_us_ || now_us - last_read_us_ >= kRecheckUs;
  }
  // The display was read whole at `now_us` (at a poll or in a wait).
  void Read(uint64_t now_us) {
    read_ = true;
    last_read_us_ = now_us;
  }

 private:
  bool every_poll_;
  bool read_ = false;  // nothing read yet: the first poll reads
  uint64_t last_read_us_ = 0;
};

}  // namespace zp
