// The input queue: a ring of host events handed on one at a time where the program waits.
#include "platform/input_queue.h"

#include <algorithm>

namespace zp {

bool InputQueue::Push(const InputEvent& e, InputEvent& overflow) {
  bool spilled = false;
  if (size_ == kCapacity) {
    overflow = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    --size_;
    spilled = true;
  }
  ring_[(head_ + size_) % kCapacity] = e;
  ++size_;
  high_water_ = std::max(high_water_, size_);
  return spilled;
}

bool InputQueue::takeFront(InputEvent& out) {
  if (size_ == 0) return false;
  out = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --size_;
  ready_ = false;
  return true;
}

bool InputQueue::TakeAtPoll(InputEvent& out) { return ready_ && takeFront(out); }

bool InputQueue::TakeAtWaitPoint(InputEvent& out) {
  ready_ = true;
  return takeFront(out);
}

}  // namespace zp
