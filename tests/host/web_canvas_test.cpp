// The web host's canvas updates, natively: converted pixels and the rectangle that changed, against
// a plain reference over random pictures.
#include "host/web/web_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zp::web {
namespace {

// The canvas's bytes of one pixel, as the page shows 0xRRGGBB.
std::vector<uint8_t> BytesOf(uint32_t p) {
  return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
          255};
}

std::vector<uint8_t> Converted(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out;
  for (const uint32_t p : pixels) {
    const std::vector<uint8_t> b = BytesOf(p);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

TEST(WebCanvasTest, ConvertsTheAreaAndFindsTheSmallestRectangleThatChanged) {
  std::mt19937 rng(24);
  const auto pick = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int round = 0; round < 400; ++round) {
    const int width = pick(1, 24);
    const int height = pick(1, 16);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The picture before, and the one after with a few pixels changed: some only in the byte
    // above 0xRRGGBB, which the canvas does not show.
    std::vector<uint32_t> before(count);
    for (uint32_t& p : before) p = static_cast<uint32_t>(pick(0, 3)) * 0x3F1F0Fu;
    std::vector<uint32_t> after = before;
    const int changes = pick(0, 6);
    for (int k = 0; k < changes; ++k) {
      uint32_t& p = after[static_cast<size_t>(pick(0, static_cast<int>(count) - 1))];
      p = pick(0, 1) == 0 ? p ^ 0xFF000000u : static_cast<uint32_t>(pick(0, 0xFFFFFF));
    }
    Rect area;
    area.left = pick(0, width - 1);
    area.right = pick(area.left, width - 1);
    area.top = pick(0, height - 1);
    area.bottom = pick(area.top, height - 1);

    std::vector<uint8_t> rgba = Converted(before);
    const Rect got = ConvertChanged(after.data(), width, area, rgba.data());

    Rect want;
    std::vector<uint8_t> expected = Converted(before);
    for (int y = area.top; y <= area.bottom; ++y) {
      for (int x = area.left; x <= area.right; ++x) {
        const size_t i = static_cast<size_t>(y * width + x);
        const std::vector<uint8_t> b = BytesOf(after[i]);
        if (b != BytesOf(before[i])) want.Add(x, y, x, y);
        for (size_t c = 0; c < 4; ++c) expected[i * 4 + c] = b[c];
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << width << "x" << height);
    EXPECT_EQ(got.empty(), want.empty());
    if (!want.empty()) {
      EXPECT_EQ(got.left, want.left);
      EXPECT_EQ(got.top, want.top);
      EXPECT_EQ(got.right, want.right);
      EXPECT_EQ(got.bottom, want.bottom);
    }
    EXPECT_EQ(rgba, expected);  // the area converted, nothing outside it touched
  }
}

}  // namespace
}  // namespace zp::web
