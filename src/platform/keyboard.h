// The keyboard buffer: the keys typed and not yet read, oldest first, at most fifteen.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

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
  int size() const { return count_; }  // 0..kCapacity
  // The i-th oldest key waiting (0 <= i < size()), scan << 8 | ascii; 0 outside that.
  uint16_t at(int i) const {
    return i >= 0 && i < count_ ? keys_[static_cast<size_t>((head_ + i) % kCapacity)] : 0;
  }
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<uint16_t, kCapacity> keys_{};  // scan << 8 | ascii
  int head_ = 0;
  int count_ = 0;
};

}  // namespace zp
