// The BIOS data area and its communication area.
#include "platform/bios_area.h"

#include <algorithm>

namespace zp {

namespace {
constexpr uint32_t kFirst = 0x400;
constexpr uint32_t kEnd = 0x500;
constexpr size_t kCommunicationArea = 0xF0;  // 0040:00F0, sixteen bytes
}  // namespace

// Segment and offset combine in 32 bits, so different pairs can reach one byte: 0040:00F0 and
// 0000:04F0 both give 0x4F0, index 0xF0. Sums past 1 MiB are ignored, not wrapped.
void BiosDataArea::Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t physical = static_cast<uint32_t>(segment) * 16 + offset;
  if (physical >= kFirst && physical < kEnd) bytes_[physical - kFirst] = value;
}

uint8_t BiosDataArea::Peek(uint16_t segment, uint16_t offset) const {
  const uint32_t physical = static_cast<uint32_t>(segment) * 16 + offset;
  return (physical >= kFirst && physical < kEnd) ? bytes_[physical - kFirst] : 0;
}

CommunicationArea BiosDataArea::communicationArea() const {
  CommunicationArea area{};
  // Runs to the end of the array, 256 - 0xF0 = 16 bytes, which the destination must hold.
  std::copy(bytes_.begin() + kCommunicationArea, bytes_.end(), area.begin());
  return area;
}

}  // namespace zp
