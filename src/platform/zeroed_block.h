// Fixed-size blocks of zero bytes that a machine made after another takes without new pages.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zp {

// Zeroes n bytes a 4 KiB block at a time, writing only the blocks not all zero already (memory
// never written stays unbacked).
void ClearBlocks(uint8_t* bytes, size_t n);

// Whether an owner that goes keeps its block as the spare (zeroed) for the next owner, as by
// default, or frees it unzeroed: for a process that makes no machine after its last (the
// executable's replay), zeroing a block nobody takes would read and write it for nothing.
void KeepSpareBlocks(bool keep);

namespace detail {
// The spare of a size: taken (unpoisoned) when there is one, else n zero bytes from calloc.
uint8_t* TakeZeroedBlock(std::atomic<uint8_t*>& spare, size_t n);
// Zeroes the block (unless it is known to be all zero) and keeps it as the spare (poisoned under
// AddressSanitizer), or frees it when a spare is kept already.
enum class Zeroed { kNotKnown, kAlready };
void GiveZeroedBlock(std::atomic<uint8_t*>& spare, uint8_t* block, size_t n,
                     Zeroed zeroed = Zeroed::kNotKnown);
}  // namespace detail

// N bytes, all 0 when made. A block comes from calloc (unbacked until written); when its owner
// goes it is zeroed again and kept as the process's one spare of that size, which the next one
// made takes instead of new pages (a machine made after another: tests, the fuzzing campaign).
// Under AddressSanitizer the spare is poisoned while it waits, so a pointer kept into a block
// whose owner is gone is still caught. Until a byte may have been written (the first non-const
// data() or operator[]), the block is known to be all zero and clearing it reads nothing: a
// read of a fresh page is a page fault too.
template <size_t N>
class ZeroedBlock {
 public:
  ZeroedBlock() : bytes_(detail::TakeZeroedBlock(spare_, N)) {}
  ~ZeroedBlock() {
    if (untouched_) {
      detail::GiveZeroedBlock(spare_, bytes_, N, detail::Zeroed::kAlready);
    } else {
      detail::GiveZeroedBlock(spare_, bytes_, N);
    }
  }
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  uint8_t* data() {
    untouched_ = false;
    return bytes_;
  }
  const uint8_t* data() const { return bytes_; }
  uint8_t& operator[](size_t i) {
    untouched_ = false;
    return bytes_[i];
  }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  static constexpr size_t size() { return N; }
  // Every byte 0 again (ClearBlocks); nothing read while the block is untouched.
  void Clear() {
    if (!untouched_) ClearBlocks(bytes_, N);
  }

 private:
  // A global, so it stays reachable (no leak is reported for it) and a block whose owner goes
  // at exit is still handed over.
  static inline std::atomic<uint8_t*> spare_{nullptr};
  uint8_t* bytes_;
  bool untouched_ = true;  // no writable access handed out yet: every byte is 0
};

}  // namespace zp
