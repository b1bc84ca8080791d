// The window host's scaler: a band of rows scaled into a surface is, pixel for pixel, the same
// band of the whole picture scaled naively (plain, or with the CRT look worked out channel by
// channel), and nothing outside its rows is written; a changed rectangle scaled and sent alone
// leaves the display showing what the whole new picture scaled shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/sdl/scaler.h"

namespace zp {
namespace {

struct Case {
  const char* what;
  int sw, sh;    // source picture
  int dw, dh;    // surface
  RowBand band;  // source rows changed
};

// Source pixel (x, y) as a value that names it.
uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

// One channel of c at bit `shift`.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The CRT look of viewport pixel (dx, dy), the source pixels under it and its neighbours given.
uint32_t CrtReference(uint32_t c, uint32_t left, uint32_t right, int dy) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    int v = std::max(Channel(c, shift), 3 * (Channel(left, shift) + Channel(right, shift)) / 16);
    if (dy % 2 == 1) v = v / 2 + v / 4;
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

TEST(ScalerTest, ABandScalesLikeTheWholePictureAndWritesOnlyItsRows) {
  for (bool crt : {false, true}) {
    SCOPED_TRACE(crt ? "CRT look" : "plain");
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
      std::vector<uint32_t> glow;
      const RowBand rows =
          crt ? ScaleBandCrt(src.data(), c.sw, c.sh, c.band, dst.data(), c.dw, v, columns, glow)
              : ScaleBand(src.data(), c.sw, c.sh, c.band, dst.data(), c.dw, v, columns);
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
          auto source_at = [&](int vx) -> uint32_t {  // the source pixel under viewport column vx
            if (vx < 0 || vx >= v.w) return 0;
            return Pixel(static_cast<int>(int64_t{vx} * c.sw / v.w), sy);
          };
          const int vx = dx - v.x;
          const uint32_t want =
              crt ? CrtReference(source_at(vx), source_at(vx - 1), source_at(vx + 1), dy - v.y)
                  : source_at(vx);
          ASSERT_EQ(got, want) << "at " << dx << "," << dy;
        }
      }
    }
  }
}

// Known pixels of the CRT look at 2x: a left half 0x0000AA beside a right half 0xAAAAAA.
TEST(ScalerTest, TheCrtLookAtKnownPixels) {
  std::vector<uint32_t> src(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      src[static_cast<size_t>(y * 640 + x)] = x < 320 ? 0x0000AAu : 0xAAAAAAu;
  const Viewport v = FitViewport(1280, 1024);  // 2x, 32 rows of bars above and below
  ASSERT_EQ(v, (Viewport{0, 32, 1280, 960}));
  std::vector<uint32_t> plain(1280 * 1024, 0), crt(1280 * 1024, 0);
  std::vector<int> columns;
  std::vector<uint32_t> glow;
  ScaleBand(src.data(), 640, 480, {0, 479}, plain.data(), 1280, v, columns);
  ScaleBandCrt(src.data(), 640, 480, {0, 479}, crt.data(), 1280, v, columns, glow);
  auto at = [](const std::vector<uint32_t>& p, int x, int y) {
    return p[static_cast<size_t>(y * 1280 + x)];
  };
  struct Case {
    const char* what;
    int x, y;
    uint32_t want;
  };
  const Case cases[] = {
      {"inside the blue, a bright row", 320, 32 + 200, 0x0000AA},
      {"inside the blue, a scanline", 320, 32 + 201, 0x00007F},  // 170/2 + 170/4
      {"inside the grey, a scanline", 960, 32 + 201, 0x7F7F7F},
      {"the last blue column, lit by the grey", 639, 32 + 200, 0x1F1FAA},  // 3 * 170 / 16 = 31
      {"the first grey column keeps its colour", 640, 32 + 200, 0xAAAAAA},
      {"the left edge: black beyond it", 0, 32 + 200, 0x0000AA},
      {"the bars stay black", 320, 10, 0x000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(crt, c.x, c.y), c.want) << c.what;
  }
  EXPECT_EQ(at(plain, 639, 32 + 201), 0x0000AAu) << "the plain picture is the game's own pixel";
}

// Fit at a scale that is not whole: nearest neighbour, each picture pixel a run of whole window
// pixels, 1 or 2 wide at 1.25x, never a blend of two.
TEST(ScalerTest, FitAtAFractionalScaleRepeatsWholePixels) {
  std::vector<uint32_t> src(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) src[static_cast<size_t>(y * 640 + x)] = Pixel(x, y);
  const Viewport v = FitViewport(1000, 600, Scaling::kFit);
  ASSERT_EQ(v, (Viewport{100, 0, 800, 600}));
  std::vector<uint32_t> dst(1000 * 600, 0);
  std::vector<int> columns;
  ScaleBand(src.data(), 640, 480, {0, 479}, dst.data(), 1000, v, columns);
  for (int y : {0, 299, 599}) {
    int run = 0;
    uint32_t last = dst[static_cast<size_t>(y * 1000 + 100)];
    int expected_x = 0;
    for (int x = 100; x <= 900; ++x) {
      const uint32_t p = x < 900 ? dst[static_cast<size_t>(y * 1000 + x)] : ~0u;
      if (p == last) {
        ++run;
        continue;
      }
      ASSERT_EQ(last & 0xFFF, static_cast<uint32_t>(expected_x))
          << "columns in order, none skipped";
      ASSERT_TRUE(run == 1 || run == 2)
          << "picture column " << expected_x << " is " << run << " wide";
      ++expected_x;
      last = p;
      run = 1;
    }
    EXPECT_EQ(expected_x, 640);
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

// The display shows the whole old picture; a rectangle of the picture changes; the surface is
// scaled for that rectangle only (plain: ScaleArea; CRT: its rows, as the window does) and only
// DestinationArea of the surface is sent to the display. What the display then shows must be the
// whole new picture scaled afresh, at whole and fractional scales, with bars either way, for
// rectangles at the edges and corners, one pixel, and the text screen.
TEST(ScalerTest, AChangedRectangleSentAloneShowsTheWholeNewPicture) {
  struct AreaCase {
    const char* what;
    int sw, sh, dw, dh;
    Rect area;
  };
  const AreaCase cases[] = {
      {"scale 1, a pointer", 640, 480, 640, 480, {313, 293, 329, 309}},
      {"scale 2, one pixel", 640, 480, 1280, 960, {100, 100, 100, 100}},
      {"scale 2 with bars at the sides", 640, 480, 1400, 960, {0, 0, 15, 479}},
      {"bars above and below, the right edge", 640, 480, 1280, 1100, {630, 200, 639, 260}},
      {"one and a half, the bottom right corner", 640, 480, 960, 720, {601, 455, 639, 479}},
      {"smaller than the picture", 640, 480, 400, 300, {37, 11, 301, 200}},
      {"an odd fit", 640, 480, 1021, 767, {1, 1, 2, 2}},
      {"text screen at 4:3", 720, 400, 1280, 960, {0, 16, 719, 47}},
      {"the whole picture", 640, 480, 800, 600, {0, 0, 639, 479}},
  };
  for (bool crt : {false, true}) {
    SCOPED_TRACE(crt ? "CRT look" : "plain");
    for (const AreaCase& c : cases) {
      SCOPED_TRACE(c.what);
      const auto n = static_cast<size_t>(c.sw) * static_cast<size_t>(c.sh);
      std::vector<uint32_t> before(n), after(n);
      for (int y = 0; y < c.sh; ++y) {
        for (int x = 0; x < c.sw; ++x) {
          const auto i = static_cast<size_t>(y * c.sw + x);
          before[i] = Pixel(x, y);
          const bool inside =
              x >= c.area.left && x <= c.area.right && y >= c.area.top && y <= c.area.bottom;
          after[i] = inside ? (Pixel(x, y) ^ 0xA5A5A5u) & 0xFFFFFFu : before[i];
        }
      }
      const Viewport v = FitViewport(c.dw, c.dh);
      const auto dn = static_cast<size_t>(c.dw) * static_cast<size_t>(c.dh);
      std::vector<int> columns;
      std::vector<uint32_t> glow;
      auto scale_whole = [&](const std::vector<uint32_t>& src, std::vector<uint32_t>& dst) {
        const RowBand all{0, c.sh - 1};
        if (crt) {
          ScaleBandCrt(src.data(), c.sw, c.sh, all, dst.data(), c.dw, v, columns, glow);
        } else {
          ScaleBand(src.data(), c.sw, c.sh, all, dst.data(), c.dw, v, columns);
        }
      };
      std::vector<uint32_t> shown(dn, 0), want(dn, 0);
      scale_whole(before, shown);
      scale_whole(after, want);
      std::vector<uint32_t> surface = shown;
      const Rect sent = DestinationArea(c.area, c.sw, c.sh, v, crt);
      if (crt) {
        ScaleBandCrt(after.data(), c.sw, c.sh, c.area.rows(), surface.data(), c.dw, v, columns,
                     glow);
      } else {
        constexpr uint32_t kUntouched = 0xDEADBEEF;
        std::vector<uint32_t> fresh(dn, kUntouched);
        EXPECT_EQ(ScaleArea(after.data(), c.sw, c.sh, c.area, fresh.data(), c.dw, v, columns),
                  sent);
        for (size_t i = 0; i < dn; ++i) {
          const int x = static_cast<int>(i % static_cast<size_t>(c.dw));
          const int y = static_cast<int>(i / static_cast<size_t>(c.dw));
          const bool in = x >= sent.left && x <= sent.right && y >= sent.top && y <= sent.bottom;
          ASSERT_EQ(fresh[i] != kUntouched, in) << "ScaleArea at " << x << "," << y;
          if (in) surface[i] = fresh[i];
        }
      }
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent, sent.Clipped(c.dw, c.dh));
      for (int y = sent.top; y <= sent.bottom; ++y)
        for (int x = sent.left; x <= sent.right; ++x)
          shown[static_cast<size_t>(y * c.dw + x)] = surface[static_cast<size_t>(y * c.dw + x)];
      size_t differ = 0;
      for (size_t i = 0; i < dn; ++i) differ += shown[i] != want[i] ? 1u : 0u;
      EXPECT_EQ(differ, 0u) << "pixels the display shows wrong, rectangle sent " << sent.left << ","
                            << sent.top << ".." << sent.right << "," << sent.bottom;
    }
  }
}

}  // namespace
}  // namespace zp
