// The program's data segment: constant data placed at word-aligned offsets.
#include "platform/data_segment.h"

#include <algorithm>
#include <cstring>

namespace zp {

uint16_t DataSegment::Define(const void* data, int n) {
  n = std::clamp(n, 0, kSize - next_);
  const auto offset = static_cast<uint16_t>(next_);
  std::memcpy(bytes_.data() + next_, data, static_cast<size_t>(n));
  next_ = std::min(kSize, (next_ + n + 1) & ~1);
  return offset;
}

}  // namespace zp
