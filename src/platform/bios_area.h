// The BIOS data area: 256 bytes at segment 0x40, with the inter-application communication area.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/host.h"

namespace zp {

// Physical addresses 0x400..0x4FF, all 0 at start. Reads and writes elsewhere do nothing.
class BiosDataArea {
 public:
  void Poke(uint16_t segment, uint16_t offset, uint8_t value);
  uint8_t Peek(uint16_t segment, uint16_t offset) const;  // 0 outside the area
  // The inter-application communication area 0040:00F0..00FF.
  CommunicationArea communicationArea() const;
  // The same as 32 lowercase hex digits, first byte first.
  std::string CommunicationAreaHex() const { return zp::CommunicationAreaHex(communicationArea()); }

 private:
  std::array<uint8_t, 256> bytes_{};
};

}  // namespace zp
