// The window host's scaler: a band of rows scaled into a surface is, pixel for pixel, the same
// band of the whole picture scaled naively, and nothing outside its rows is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/sdl/scaler.h"

namespace zp {
namespace {

struct Case {
  const char* what;
  int sw, sh;       // source picture
  int dw, dh;       // surface
  RowBand band;     // source rows changed
};

// Source pixel (x, y) as a value that names it.
uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

TEST(ScalerTest, ABandScalesLikeTheWholePictureAndWritesOnlyItsRows) {
  const Case cases[] = {
      {"whole scale 1, a pointer band", 640, 480, 640, 480, {293, 309}},
      {"whole scale 2 with bars", 640, 480, 1400, 960, {0, 479}},
      {"whole scale 2, one row", 640, 480, 1280, 960, {100, 100}},
      {"one and a half", 640, 480, 960, 720, {37, 201}},
      {"smaller than the picture", 640, 480, 400, 300, {10, 470}},
      {"text screen at 4:3", 720, 400, 1280, 960, {16, 47}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> src(static_cast<size_t>(c.sw) * static_cast<size_t>(c.sh));
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) src[static_cast<size_t>(y * c.sw + x)] = Pixel(x, y);
    const Viewport v = FitViewport(c.dw, c.dh);
    ASSERT_GT(v.w, 0);
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    std::vector<uint32_t> dst(static_cast<size_t>(c.dw) * static_cast<size_t>(c.dh), kUntouched);
    std::vector<int> columns;
    const RowBand rows = ScaleBand(src.data(), c.sw, c.sh, c.band, dst.data(), c.dw, v, columns);
    EXPECT_EQ(rows, DestinationRows(c.band, c.sh, v));
    for (int dy = 0; dy < c.dh; ++dy) {
      for (int dx = 0; dx < c.dw; ++dx) {
        const uint32_t got = dst[static_cast<size_t>(dy * c.dw + dx)];
        const bool inside = dx >= v.x && dx < v.x + v.w && dy >= v.y && dy < v.y + v.h;
        const int sy = inside ? static_cast<int>(int64_t{dy - v.y} * c.sh / v.h) : -1;
        if (!inside || sy < c.band.first || sy > c.band.last) {
          ASSERT_EQ(got, kUntouched) << "wrote outside the band at " << dx << "," << dy;
          continue;
        }
        ASSERT_GE(dy, rows.first);
        ASSERT_LE(dy, rows.last);
        const int sx = static_cast<int>(int64_t{dx - v.x} * c.sw / v.w);
        ASSERT_EQ(got, Pixel(sx, sy)) << "at " << dx << "," << dy;
      }
    }
  }
}

TEST(ScalerTest, WholeScalesRepeatEachPixelExactly) {
  // At scale 3 every source pixel is a 3 x 3 block.
  const int sw = 640, sh = 480, s = 3;
  std::vector<uint32_t> src(static_cast<size_t>(sw * sh));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) src[static_cast<size_t>(y * sw + x)] = Pixel(x, y);
  const Viewport v = FitViewport(sw * s, sh * s);
  ASSERT_EQ(v, (Viewport{0, 0, sw * s, sh * s}));
  std::vector<uint32_t> dst(static_cast<size_t>(sw * s * sh * s));
  std::vector<int> columns;
  ScaleBand(src.data(), sw, sh, RowBand{0, sh - 1}, dst.data(), sw * s, v, columns);
  for (int y = 0; y < sh * s; y += 7)
    for (int x = 0; x < sw * s; x += 5)
      ASSERT_EQ(dst[static_cast<size_t>(y * sw * s + x)], Pixel(x / s, y / s)) << x << "," << y;
}

}  // namespace
}  // namespace zp
