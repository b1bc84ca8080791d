// The program's data segment: the 64 KiB that driver requests address by offset.
#pragma once
#include <cstdint>

#include "platform/zeroed_block.h"

namespace zp {

// 64 KiB that driver requests address by offset (DS:DX). All 0 at start.
class DataSegment {
 public:
  static constexpr int kSize = 65536;
  // Copies n bytes into the segment at the next free, word-aligned offset and returns it.
  // What does not fit before the end of the segment is left out.
  uint16_t Define(const void* data, int n);
  const uint8_t* at(uint16_t offset) const { return bytes_.data() + offset; }
  uint8_t* at(uint16_t offset) { return bytes_.data() + offset; }

 private:
  ZeroedBlock<kSize> bytes_;  // all 0 when made
  int next_ = 16;             // offset 0 is never handed out
};

}  // namespace zp
