// How the web host updates its canvas: the picture's pixels as the canvas's RGBA bytes, and the
// rectangle of them that changed, so that only that rectangle is put (and redrawn).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

namespace zp::web {

// Converts the pixels of `area` in a picture `width` pixels wide (0xRRGGBB each, row by row) into
// `rgba`, the same picture as R, G, B, 255 bytes holding what was converted before, and returns
// the smallest rectangle holding every pixel whose bytes changed (empty: none did). `area` lies
// inside the picture; pixels outside it are neither read nor written.
inline Rect ConvertChanged(const uint32_t* pixels, int width, const Rect& area, uint8_t* rgba) {
  Rect changed;
  for (int y = area.top; y <= area.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    int first = -1;
    int last = -1;
    for (int x = area.left; x <= area.right; ++x) {
      const size_t i = row + static_cast<size_t>(x);
      const uint32_t p = pixels[i];
      const uint8_t bytes[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                static_cast<uint8_t>(p), 255};
      uint8_t* out = &rgba[i * 4];
      if (std::memcmp(out, bytes, 4) == 0) continue;
      std::memcpy(out, bytes, 4);
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) changed.Add(first, y, last, y);
  }
  return changed;
}

}  // namespace zp::web
