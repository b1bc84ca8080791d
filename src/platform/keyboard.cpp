// The keyboard buffer: a ring of fifteen keys.
#include "platform/keyboard.h"

#include <cstddef>

namespace zp {

bool Keyboard::Push(uint8_t ascii, uint8_t scan) {
  if (count_ == kCapacity) return false;  // kept: a full buffer drops further keys
  keys_[static_cast<size_t>((head_ + count_) % kCapacity)] =
      static_cast<uint16_t>(scan << 8 | ascii);
  ++count_;
  return true;
}

bool Keyboard::Pop(uint8_t& ascii, uint8_t& scan) {
  if (count_ == 0) return false;
  const uint16_t k = keys_[static_cast<size_t>(head_)];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  ascii = static_cast<uint8_t>(k & 0xFF);
  scan = static_cast<uint8_t>(k >> 8);
  return true;
}

}  // namespace zp
