// Pictures the window tests present and compare: palette blocks with stray pixels, and painted
// rectangles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/types.h"

namespace zp::test {

// A picture of w x h pixels: blocks of palette colours with single pixels of other colours.
inline std::vector<uint32_t> Picture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y * w + x)] =
          kPalette[(static_cast<uint32_t>(x / 8 + y / 8 * 3) + seed) % 16];
  for (int i = 0; i < 2000; ++i) p[rng() % p.size()] = kPalette[rng() % 16];
  return p;
}

// Paints rectangle r of picture p (width w) with colour c.
inline void Paint(std::vector<uint32_t>& p, int w, Rect r, uint32_t c) {
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) p[static_cast<size_t>(y * w + x)] = c;
}

}  // namespace zp::test
