// The BIOS data area and its communication area.
#include "platform/bios_area.h"

#include <cstdio>

namespace zp {

namespace {
constexpr uint32_t kFirst = 0x400;
constexpr uint32_t kEnd = 0x500;
constexpr size_t kCommunicationArea = 0xF0;  // 0040:00F0, sixteen bytes
}  // namespace

void BiosDataArea::Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t physical = static_cast<uint32_t>(segment) * 16 + offset;
  if (physical >= kFirst && physical < kEnd) bytes_[physical - kFirst] = value;
}

uint8_t BiosDataArea::Peek(uint16_t segment, uint16_t offset) const {
  const uint32_t physical = static_cast<uint32_t>(segment) * 16 + offset;
  return (physical >= kFirst && physical < kEnd) ? bytes_[physical - kFirst] : 0;
}

std::string BiosDataArea::CommunicationAreaHex() const {
  std::string hex;
  char buf[3];
  for (size_t i = kCommunicationArea; i < bytes_.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes_[i]);
    hex += buf;
  }
  return hex;
}

}  // namespace zp
