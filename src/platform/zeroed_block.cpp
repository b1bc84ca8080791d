// Zeroed blocks: clearing what was written, and the spare kept between owners.
#include "platform/zeroed_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace zp {

void ClearBlocks(uint8_t* bytes, size_t n) {
  constexpr size_t kBlock = 4096;
  static const uint8_t kZeros[kBlock] = {};
  for (size_t at = 0; at < n; at += kBlock) {
    // The last block may be short: n = 5000 gives 4096 bytes, then 904.
    const size_t count = std::min(kBlock, n - at);
    uint8_t* block = bytes + at;
    if (std::memcmp(block, kZeros, count) != 0) std::memset(block, 0, count);
  }
}

namespace {
std::atomic<bool> g_keep_spares{true};
}  // namespace

void KeepSpareBlocks(bool keep) { g_keep_spares = keep; }

namespace detail {

uint8_t* TakeZeroedBlock(std::atomic<uint8_t*>& spare, size_t n) {
  // One atomic step takes the spare and leaves null, so two threads can never be given the same
  // block.
  if (uint8_t* block = spare.exchange(nullptr)) {
    ASAN_UNPOISON_MEMORY_REGION(block, n);
    return block;
  }
  auto* block = static_cast<uint8_t*>(std::calloc(n, 1));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void GiveZeroedBlock(std::atomic<uint8_t*>& spare, uint8_t* block, size_t n, Zeroed zeroed) {
  if (!g_keep_spares) {
    std::free(block);
    return;
  }
  // Cleared before it is published, because TakeZeroedBlock hands a spare on without clearing it.
  if (zeroed != Zeroed::kAlready) ClearBlocks(block, n);
  // Poisoned before the exchange: afterwards another thread may already own the block, and
  // poisoning it then would hit live memory.
  ASAN_POISON_MEMORY_REGION(block, n);
  uint8_t* none = nullptr;
  if (spare.compare_exchange_strong(none, block)) return;
  ASAN_UNPOISON_MEMORY_REGION(block, n);  // a spare is kept already
  std::free(block);
}

}  // namespace detail
}  // namespace zp
