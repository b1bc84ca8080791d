// Drawing services: lines, mask-patterned boxes, filled boxes, circles, arcs and region fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/draw_reference.h"

namespace zp {
namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

// The tests call a Display's drawing services, read the page back and compare it with hand-listed
// pixels, with a slow model of the shape, or with the reference implementation run on a copy of
// the same page. Most shape tests turn the page into a set of coordinates, so colour 0 counts as
// undrawn and the shapes are drawn in some other colour. One Display lives in the fixture, and a
// test that draws several cases clears the page or repaints it where earlier pixels would disturb
// the comparison. The last group adds seeded random arguments and also compares the rectangle
// marked as changed.
constexpr int kVisible = kScreenWidth * kScreenHeight;
constexpr float kPi = std::numbers::pi_v<float>;

// Takes 64-bit coordinates so that positions of very large shapes can be tested before they are
// narrowed to int, as ExpectedBox does.
bool OnScreen(int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight;
}

// Every visible pixel that is not colour 0.
Pixels Lit(const Display& d) {
  Pixels out;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (d.pixel(x, y) != 0) out.insert({x, y});
    }
  }
  return out;
}

// Does no clipping, so results may be negative or past the screen. Tests use it to turn page
// positions into offsets from a centre and to move a shape elsewhere, then pass the result to
// OnScreenOnly.
Pixels Shift(const Pixels& in, int dx, int dy) {
  Pixels out;
  for (auto [x, y] : in) out.insert({x + dx, y + dy});
  return out;
}

Pixels OnScreenOnly(const Pixels& in) {
  Pixels out;
  for (auto p : in) {
    if (OnScreen(p.first, p.second)) out.insert(p);
  }
  return out;
}

// The eight mirror images of first-octant offsets.
Pixels Mirror8(const std::vector<Pixel>& octant) {
  Pixels out;
  for (auto [a, b] : octant) {
    // The set merges images that coincide: an axis offset such as (3,0) or a diagonal one such as
    // (2,2) gives four pixels, any other offset eight. Radius 3 therefore has 4 + 8 + 4 = 16
    // pixels.
    for (int sa : {-1, 1}) {
      for (int sb : {-1, 1}) {
        out.insert({sa * a, sb * b});
        out.insert({sb * b, sa * a});
      }
    }
  }
  return out;
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override { d.EnterGraphicsMode(); }

  // Marks the bytes between the visible page and the end of display memory. Call it before
  // drawing, with a value that the drawing under test does not use, so that HiddenAll can notice a
  // stray write.
  void FillHidden(uint8_t v) { std::fill(d.memory() + kVisible, d.memory() + kDisplayBytes, v); }
  bool HiddenAll(uint8_t v) const {
    return std::all_of(d.memory() + kVisible, d.memory() + kDisplayBytes,
                       [v](uint8_t b) { return b == v; });
  }
  // Returns a copy, so a page taken before a call keeps its old contents while the display is
  // drawn on.
  std::vector<uint8_t> Page() const { return {d.memory(), d.memory() + kVisible}; }

  // Offsets from the centre of the circle of radius r drawn mid-screen.
  Pixels CircleOffsets(int r) {
    // Wipes whatever the test has drawn so far. The ring is complete only for radii up to 239,
    // since row 240 - r must not be negative and row 240 + r must not pass 479.
    d.ClearScreen();
    d.DrawCircle(320, 240, r, 15);
    return Shift(Lit(d), -320, -240);
  }
  Pixels ArcOffsets(int r, float start, float end) {
    // Clears the page just as CircleOffsets does, so take the offsets first and draw the case
    // under test afterwards.
    d.ClearScreen();
    d.DrawArc(320, 240, r, 15, start, end);
    return Shift(Lit(d), -320, -240);
  }

  Display d;
};

// ---------------------------------------------------------------------------------------
// Every service marks the screen as changed, even when it draws nothing.

TEST_F(DrawTest, EveryCallBumpsGeneration) {
  const std::vector<std::function<void()>> calls = {
      [&] { d.DrawLine(1, 1, 5, 5); },
      [&] { d.DrawLine(-9, -9, -5, -5); },
      [&] { d.DrawBox(1, 1, 5, 5); },
      [&] { d.FillBox(1, 1, 5, 5); },
      [&] { d.DrawCircle(50, 50, 5); },
      [&] { d.DrawCircle(50, 50, -1); },
      [&] { d.DrawArc(50, 50, 5, -1, 0.0f, 1.0f); },
      [&] { d.DrawArc(50, 50, 5, -1, NAN, 1.0f); },
      [&] { d.FillRegion(300, 300, 3, 15); },
      [&] { d.FillRegion(-1, 0, 3, 15); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    // The counter must rise by exactly one for each call: the four sides of a box count once, and
    // a call that is wholly off screen, has a negative radius or has a NaN angle still counts.
    const uint64_t before = d.generation();
    calls[i]();
    EXPECT_EQ(d.generation(), before + 1) << "call " << i;
  }
}

TEST_F(DrawTest, ColourMinusOneIsTheDrawingColourAndOthersAreTakenMod16) {
  d.DrawLine(10, 10, 10, 10);
  // 16 + 5 = 21, which leaves 5 modulo 16. Equal corners make a one-pixel box, and radius 0 below
  // makes a one-pixel circle, so one pixel tells the colour of each call.
  d.FillBox(20, 20, 20, 20, 16 + 5);
  d.DrawCircle(40, 40, 0, 12);
  EXPECT_EQ(d.pixel(10, 10), 15);
  EXPECT_EQ(d.pixel(20, 20), 5);
  EXPECT_EQ(d.pixel(40, 40), 12);
}

// ---------------------------------------------------------------------------------------
// Lines

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
};

// Checks the lit pixels are the line rounded to the nearest pixel: on each on-screen step of
// the major axis within the segment exactly one pixel, no more than half a pixel from the
// exact line (none only when the nearest pixel is off screen), nothing else.
void ExpectLineRounding(const Pixels& lit, const LineCase& c) {
  // The differences need 64 bits: from INT_MIN to INT_MAX is 4294967295, which does not fit an
  // int.
  const int64_t dx = int64_t{c.x2} - c.x1, dy = int64_t{c.y2} - c.y1;
  const bool steep = std::llabs(dy) > std::llabs(dx);
  // From here on a is the coordinate along the longer axis and b the one along the shorter. An
  // exact diagonal is not steep, so it is measured along x.
  const int64_t a1 = steep ? c.y1 : c.x1, a2 = steep ? c.y2 : c.x2;
  const int64_t b1 = steep ? c.x1 : c.y1, b2 = steep ? c.x2 : c.y2;
  const int64_t extent = steep ? kScreenWidth : kScreenHeight;  // of the minor axis
  auto ideal = [&](int64_t a) -> long double {
    // The major ends are equal only when the segment is a single point, and the division below
    // would then be by zero.
    if (a1 == a2) return static_cast<long double>(b1);
    // The cast comes first so that the product is formed in long double; with ends at the limits
    // of int it could overflow 64 bits. On the line (100,200) to (104,202), a = 101 gives 200 + 1
    // * 2 / 4 = 200.5, and the tolerance accepts row 200 or 201.
    return b1 + static_cast<long double>(a - a1) * (b2 - b1) / (a2 - a1);
  };
  const int64_t lo = std::min(a1, a2), hi = std::max(a1, a2);
  std::map<int64_t, int64_t> by_major;
  for (auto [x, y] : lit) {
    const int64_t a = steep ? y : x, b = steep ? x : y;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next case.
    ASSERT_TRUE(a >= lo && a <= hi) << c.name << ": pixel " << x << "," << y << " off the segment";
    ASSERT_FALSE(by_major.count(a)) << c.name << ": two pixels at major " << a;
    by_major[a] = b;
    EXPECT_LE(std::fabs(static_cast<long double>(b) - ideal(a)), 0.5L + 1e-9L)
        << c.name << ": pixel " << x << "," << y;
  }
  const int64_t major_extent = steep ? kScreenHeight : kScreenWidth;
  // Walks only the on-screen part of the major axis, so a segment spanning the whole int range
  // costs at most 640 steps.
  for (int64_t a = std::max<int64_t>(lo, 0); a <= std::min<int64_t>(hi, major_extent - 1); ++a) {
    if (by_major.count(a)) continue;
    const long double b = ideal(a);
    // A missing pixel is allowed only where rounding could put it off screen. On a line measured
    // along x, an exact row of -0.3 rounds to row 0 and must be drawn, while 479.5 may round to
    // 480 and may be absent.
    EXPECT_TRUE(b <= -0.5L + 1e-9L || b >= extent - 0.5L - 1e-9L)
        << c.name << ": gap at major " << a << " (exact minor " << static_cast<double>(b) << ")";
  }
}

TEST_F(DrawTest, LinesIncludeBothEndsWhateverTheSlopeAndDirection) {
  const LineCase cases[] = {
      {"shallow", 10, 10, 50, 20},        {"shallow reversed", 50, 20, 10, 10},
      {"steep", 10, 10, 20, 60},          {"steep reversed", 20, 60, 10, 10},
      {"falling", 5, 100, 300, 7},        {"steep falling", 200, 5, 190, 400},
      {"diagonal", 30, 30, 80, 80},       {"anti-diagonal", 80, 30, 30, 80},
      {"horizontal", 0, 479, 639, 479},   {"vertical", 639, 0, 639, 479},
      {"half slope", 100, 200, 104, 202}, {"single point", 7, 9, 7, 9},
  };
  for (const auto& c : cases) {
    d.ClearScreen();
    d.DrawLine(c.x1, c.y1, c.x2, c.y2, 15);
    const Pixels lit = Lit(d);
    EXPECT_TRUE(lit.count({c.x1, c.y1})) << c.name;
    EXPECT_TRUE(lit.count({c.x2, c.y2})) << c.name;
    const auto steps =
        static_cast<size_t>(std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
    // One pixel per step of the longer axis, both ends counted: (10,10) to (50,20) has 40 + 1 =
    // 41. Together with the two end checks this catches doubled and dropped pixels before the
    // rounding is examined.
    EXPECT_EQ(lit.size(), steps) << c.name;
    ExpectLineRounding(lit, c);

    // Drawing it the other way round gives the same pixels (so redrawing erases it).
    d.ClearScreen();
    d.DrawLine(c.x2, c.y2, c.x1, c.y1, 15);
    EXPECT_EQ(Lit(d), lit) << c.name;
  }
}

TEST_F(DrawTest, ClippingKeepsTheOnScreenPixelsOfALine) {
  // The same lines moved partly off screen: what stays visible is exactly the moved pixels.
  const LineCase lines[] = {
      {"shallow", 0, 0, 250, 120}, {"steep", 3, 1, 90, 400}, {"falling", 10, 300, 600, 17}};
  // Clipping must not restart the rounding at the screen edge, or the visible part would differ
  // from the moved original. Some moves leave nothing: the shallow line moved by (400,-390) ends
  // at row -270, so the expected set is empty.
  const std::pair<int, int> moves[] = {{-100, -50}, {500, 300}, {-200, 200}, {400, -390}};
  for (const auto& c : lines) {
    d.ClearScreen();
    d.DrawLine(c.x1, c.y1, c.x2, c.y2, 15);
    const Pixels whole = Lit(d);
    for (auto [mx, my] : moves) {
      d.ClearScreen();
      d.DrawLine(c.x1 + mx, c.y1 + my, c.x2 + mx, c.y2 + my, 15);
      EXPECT_EQ(Lit(d), OnScreenOnly(Shift(whole, mx, my)))
          << c.name << " moved " << mx << "," << my;
    }
  }
}

TEST_F(DrawTest, LinesWithFarEndsAreClippedNotWalked) {
  // These lines have no fully visible twin to compare with, so they are checked against the exact
  // formula. For the off-screen case the exact row is -5 throughout, which makes every gap
  // legitimate and every lit pixel an error.
  const LineCase cases[] = {
      {"across", -100000, -100000, 100000, 100000},
      {"nearly flat", -100000, 240, 100000, 250},
      {"nearly upright", 300, -100000, 310, 100000},
      {"int extremes", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {"int extremes falling", INT_MIN, INT_MAX, INT_MAX, INT_MIN},
      {"through the middle", INT_MIN, 240, INT_MAX, 240},
      {"steep int", 320, INT_MIN, 321, INT_MAX},
      {"off screen", -100000, -5, 100000, -5},
  };
  for (const auto& c : cases) {
    d.ClearScreen();
    d.DrawLine(c.x1, c.y1, c.x2, c.y2, 15);
    ExpectLineRounding(Lit(d), c);
  }
  d.ClearScreen();
  d.DrawLine(INT_MIN, 240, INT_MAX, 240, 15);
  EXPECT_EQ(Lit(d).size(), 640u);  // the whole of row 240
}

// ---------------------------------------------------------------------------------------
// Boxes

// The outline positions in drawing order: bottom, top, right, left, each from its left or
// top end, both ends included.
template <class Visit>
void WalkBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Visit visit) {
  // Corners may come in any order. Each corner position is visited by a horizontal and by a
  // vertical side, and a box one pixel high visits its row twice at different mask positions, so a
  // pixel skipped by one side can still be drawn by another.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int64_t x = x1; x <= x2; ++x) visit(x, y2);
  for (int64_t x = x1; x <= x2; ++x) visit(x, y1);
  for (int64_t y = y1; y <= y2; ++y) visit(x2, y);
  for (int64_t y = y1; y <= y2; ++y) visit(x1, y);
}

// The pixels a box with this mask should draw, the bit index running on from bit 15.
Pixels ExpectedBox(int x1, int y1, int x2, int y2, uint16_t mask) {
  Pixels out;
  int64_t position = 0;
  WalkBox(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
    // Position 0 reads bit 15, position 15 reads bit 0, and position 16 starts again at bit 15.
    // With 0x5555 bit 15 is clear and bit 14 set, so the odd positions are drawn.
    const bool on = (mask >> (15 - position % 16)) & 1;
    if (on && OnScreen(x, y)) out.insert({static_cast<int>(x), static_cast<int>(y)});
    // Advances for skipped and off-screen positions too; otherwise clipping would shift the
    // pattern along the rest of the outline.
    ++position;
  });
  return out;
}

TEST_F(DrawTest, BoxMaskRunsOnAcrossTheSidesInDrawingOrder) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    uint16_t mask;
  };
  // The clipped cases check that unseen sides still use up mask positions. Where only the top side
  // shows, the bottom takes 200001 positions and 100000 more pass before x = 0, which is thus
  // position 300001. That is 1 modulo 16, so mask 0x8000 lights x = 15, 31 and so on up to 639.
  const Case cases[] = {
      {"small dotted", 3, 4, 9, 7, 0x5555},
      {"dotted frame", 10, 56, 57, 104, 0x5555},
      {"corners given backwards", 57, 104, 10, 56, 0x5555},
      {"dashes", 200, 100, 263, 171, 0xF0F0},
      {"uneven pattern", 300, 300, 345, 318, 0xE4C1},
      {"solid", 5, 5, 40, 12, 0xFFFF},
      {"upright sliver", 20, 20, 20, 30, 0xF0F0},
      {"flat sliver", 20, 40, 35, 40, 0xA5A5},
      {"single pixel", 70, 70, 70, 70, 0x8000},
      {"nothing", 70, 70, 90, 90, 0x0000},
      {"clipped top left", -5, -3, 20, 10, 0x5555},
      {"clipped bottom right", 630, 470, 650, 500, 0xCCCC},
      {"only the top side shows", -100000, 100, 100000, 100000, 0x8000},
      {"only the left side shows", 3, -99999, 99999, 99999, 0x8421},
      {"huge all around", -100000, -100000, 100000, 100000, 0xFFFF},
  };
  for (const auto& c : cases) {
    d.ClearScreen();
    d.DrawBox(c.x1, c.y1, c.x2, c.y2, 15, c.mask);
    EXPECT_EQ(Lit(d), ExpectedBox(c.x1, c.y1, c.x2, c.y2, c.mask)) << c.name;
  }
}

TEST_F(DrawTest, BoxMaskOfOneBitDrawsEverySixteenthPositionFromTheBottomLeft) {
  // 20 x 10: bottom is positions 0..19, top 20..39, right 40..49, left 50..59.
  d.DrawBox(100, 100, 119, 109, 15, 0x8000);
  // Positions 0, 16, 32 and 48 are lit. The first two are on the bottom side, 32 is the 12th step
  // after the top's start at 20, and 48 is the 8th after the right side's start at 40.
  const Pixels expected = {{100, 109}, {116, 109}, {112, 100}, {119, 108}};
  EXPECT_EQ(Lit(d), expected);
}

TEST_F(DrawTest, BoxMaskRestartsWithEachCall) {
  // The first box uses 60 positions; a mask carried over would skip the second box's first.
  d.DrawBox(100, 100, 119, 109, 15, 0x8000);
  d.DrawBox(200, 200, 210, 205, 15, 0x8000);
  Pixels expected = ExpectedBox(100, 100, 119, 109, 0x8000);
  const Pixels second = ExpectedBox(200, 200, 210, 205, 0x8000);
  expected.insert(second.begin(), second.end());
  EXPECT_EQ(Lit(d), expected);
  // This is position 0 of the second box. Had the count run on from 60, the next lit position
  // would be 64, four pixels further along at (204,205).
  EXPECT_EQ(d.pixel(200, 205), 15);
}

TEST_F(DrawTest, DottedFrameCornersComeFromTheSideThatDrawsThem) {
  // 0x5555 skips position 0, so the bottom side misses (10,104); the left side, drawn last,
  // reaches it on an odd position and draws it.
  d.DrawBox(10, 56, 57, 104, 15, 0x5555);
  // The frame is 48 wide and 49 high, so the bottom has positions 0..47, the top 48..95, the right
  // 96..144 and the left 145..193. Odd positions are drawn: (57,57) is 97 and lit, (10,57) is 146
  // and dark, and (10,104) is 193 and lit.
  EXPECT_EQ(d.pixel(11, 104), 15);
  EXPECT_EQ(d.pixel(12, 104), 0);
  EXPECT_EQ(d.pixel(10, 104), 15);
  EXPECT_EQ(d.pixel(57, 57), 15);
  EXPECT_EQ(d.pixel(57, 58), 0);
  EXPECT_EQ(d.pixel(10, 57), 0);
  EXPECT_EQ(d.pixel(10, 58), 15);
}

// ---------------------------------------------------------------------------------------
// Filled boxes

TEST_F(DrawTest, FillBoxCoversTheClippedRectangle) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    int left, top, right, bottom;  // expected, right < left for nothing
  };
  // The rows expecting nothing have left 1 and right 0, so the inner loop that builds the expected
  // set never runs for them.
  const Case cases[] = {
      {"inside", 10, 20, 30, 25, 10, 20, 30, 25},
      {"corners backwards", 30, 25, 10, 20, 10, 20, 30, 25},
      {"single pixel", 639, 479, 639, 479, 639, 479, 639, 479},
      {"clipped top left", -10, -10, 5, 3, 0, 0, 5, 3},
      {"clipped bottom right", 600, 470, 700, 900, 600, 470, 639, 479},
      {"off screen", -100, -100, -1, -1, 1, 0, 0, 0},
      {"below the screen", 0, 480, 639, 100000, 1, 0, 0, 0},
      {"everything", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 639, 479},
  };
  for (const auto& c : cases) {
    d.ClearScreen();
    d.FillBox(c.x1, c.y1, c.x2, c.y2, 6);
    Pixels expected;
    for (int y = c.top; y <= c.bottom; ++y) {
      for (int x = c.left; x <= c.right; ++x) expected.insert({x, y});
    }
    EXPECT_EQ(Lit(d), expected) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Circles

TEST_F(DrawTest, SmallCirclesHaveTheMidpointPixels) {
  struct Case {
    int r;
    std::vector<Pixel> octant;  // x >= y >= 0
  };
  // Each row y takes the x nearest to sqrt(r * r - y * y). For radius 5 the roots are 5, 4.90,
  // 4.58 and 4, giving 5, 5, 5 and 4; at y = 4 the root is 3, which is past the diagonal, so the
  // list ends.
  const Case cases[] = {
      {0, {{0, 0}}},
      {1, {{1, 0}}},
      {2, {{2, 0}, {2, 1}}},
      {3, {{3, 0}, {3, 1}, {2, 2}}},
      // The walk would end on (3,3) after a straight step; that pixel would thicken the
      // ring at the diagonal, so it is not there.
      {4, {{4, 0}, {4, 1}, {3, 2}}},
      {5, {{5, 0}, {5, 1}, {5, 2}, {4, 3}}},
      {8, {{8, 0}, {8, 1}, {8, 2}, {7, 3}, {7, 4}, {6, 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CircleOffsets(c.r), Mirror8(c.octant)) << "r=" << c.r;
  }
  EXPECT_TRUE(CircleOffsets(-1).empty());
  // INT_MIN has no positive counterpart in int, so negating or taking the absolute value of the
  // radius in that type would overflow.
  EXPECT_TRUE(CircleOffsets(INT_MIN).empty());
}

TEST_F(DrawTest, CirclesAreSymmetricClosedThinRingsNearTheRadius) {
  for (int r = 1; r <= 60; ++r) {
    const Pixels ring = CircleOffsets(r);
    ASSERT_FALSE(ring.empty()) << "r=" << r;
    for (auto [x, y] : ring) {
      // Eight-fold symmetry.
      for (Pixel m : {Pixel{-x, y}, Pixel{x, -y}, Pixel{y, x}}) {
        // These three reflections are enough, because the check runs on every pixel of the ring
        // and combining them yields all eight images.
        EXPECT_TRUE(ring.count(m)) << "r=" << r << " missing mirror of " << x << "," << y;
      }
      // Thin and closed: exactly two 8-neighbours on the ring.
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx != 0 || dy != 0) && ring.count({x + dx, y + dy})) ++neighbours;
        }
      }
      // A gap leaves some pixel with fewer than two neighbours and a thickened corner gives one
      // more. At radius 4 an extra (3,3) would give (3,2) three neighbours: (4,1), (2,3) and
      // (3,3).
      EXPECT_EQ(neighbours, 2) << "r=" << r << " at " << x << "," << y;
      // The nearest column (or row) to the true circle along the flatter axis.
      const int across = std::max(std::abs(x), std::abs(y));
      const int along = std::min(std::abs(x), std::abs(y));
      // Measured along the axis where the ring is one pixel thick. For radius 5 the pixel (5,2) is
      // compared with sqrt(25 - 4) = 4.58, an error of 0.42.
      EXPECT_LE(std::fabs(across - std::sqrt(double(r) * r - double(along) * along)), 0.5)
          << "r=" << r << " at " << x << "," << y;
    }
    // One piece: everything reachable from the rightmost pixel.
    Pixels seen = {{r, 0}};
    // Two neighbours everywhere would also hold for several separate loops, so a flood over all
    // eight directions from (r,0) has to reach the entire ring.
    std::vector<Pixel> todo = {{r, 0}};
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const Pixel n{x + dx, y + dy};
          // The insert reports whether the pixel is new, so each one is queued once and the loop
          // ends.
          if (ring.count(n) && seen.insert(n).second) todo.push_back(n);
        }
      }
    }
    EXPECT_EQ(seen.size(), ring.size()) << "r=" << r;
  }
}

TEST_F(DrawTest, ClippingKeepsTheOnScreenPixelsOfACircle) {
  struct Case {
    int x, y, r;
  };
  const Case cases[] = {
      {5, 5, 20}, {635, 470, 37}, {320, -30, 100}, {-60, 240, 200}, {700, 500, 150}};
  for (const auto& c : cases) {
    const Pixels whole = CircleOffsets(c.r);
    // Needed after CircleOffsets, which leaves its own centred circle on the page.
    d.ClearScreen();
    d.DrawCircle(c.x, c.y, c.r, 15);
    EXPECT_EQ(Lit(d), OnScreenOnly(Shift(whole, c.x, c.y))) << c.x << "," << c.y << " r=" << c.r;
  }
}

TEST_F(DrawTest, HugeCirclesDrawOnlyTheirVisiblePart) {
  struct Case {
    const char* name;
    int x, y, r;
    Pixels expected;
  };
  Pixels column_320;
  for (int y = 0; y < kScreenHeight; ++y) column_320.insert({320, y});
  // Over 240 rows a circle of radius 1000000 bends by about 240 * 240 / 2000000 = 0.03 of a
  // column, so it stays in column 320. In the last case x + r does not fit an int, which makes it
  // a check on the width of the arithmetic as well.
  const Case cases[] = {
      // So big that across the screen's height it rounds to one column.
      {"edge a million away", 320 - 1000000, 240, 1000000, column_320},
      {"edge from the far int", 320 - INT_MAX, 240, INT_MAX, column_320},
      {"screen inside", 320, 240, 100000, {}},
      {"screen outside", INT_MAX, INT_MAX, INT_MAX / 4, {}},
  };
  for (const auto& c : cases) {
    d.ClearScreen();
    d.DrawCircle(c.x, c.y, c.r, 15);
    EXPECT_EQ(Lit(d), c.expected) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Arcs

Pixels Select(const Pixels& in, const std::function<bool(int, int)>& keep) {
  Pixels out;
  for (auto [x, y] : in) {
    if (keep(x, y)) out.insert({x, y});
  }
  return out;
}

TEST_F(DrawTest, SmileArcIsTheLowerHalfWithBothEnds) {
  // The game's smile: from a hair past pi (9 o'clock) round the bottom to 0 (3 o'clock).
  for (int r : {1, 2, 16, 55, 56, 200}) {
    const Pixels lower = Select(CircleOffsets(r), [](int, int y) { return y >= 0; });
    // The float 3.141593 is slightly more than pi, so the leftmost pixel, at exactly pi, lies just
    // before the start. It is still expected, which means the arc has to allow some tolerance at
    // its ends.
    EXPECT_EQ(ArcOffsets(r, 3.141593f, 0.0f), lower) << "r=" << r;
  }
}

TEST_F(DrawTest, ArcsRunCounterClockwiseOnScreen) {
  struct Case {
    const char* name;
    float start, end;
    std::function<bool(int, int)> keep;  // on circle offsets, y down
  };
  // Ends are taken modulo a turn, and an end below the start runs through 0: from 3 pi / 2 to pi /
  // 2 covers the right half. Both end pixels belong to the arc, hence the inclusive comparisons.
  // Offsets have y pointing down, so the upper half is y <= 0.
  const Case cases[] = {
      {"right half across 3 o'clock", 3 * kPi / 2, kPi / 2, [](int x, int) { return x >= 0; }},
      {"right half from a negative start", -kPi / 2, kPi / 2, [](int x, int) { return x >= 0; }},
      {"upper half", 0.0f, kPi, [](int, int y) { return y <= 0; }},
      {"upper right quarter", 0.0f, kPi / 2, [](int x, int y) { return x >= 0 && y <= 0; }},
      {"upper left quarter, a turn on", kPi / 2 + 2 * kPi, 3 * kPi,
       [](int x, int y) { return x <= 0 && y <= 0; }},
      {"all but the upper right", kPi / 2, 0.0f, [](int x, int y) { return x <= 0 || y >= 0; }},
      {"whole turn", 0.0f, 2 * kPi, [](int, int) { return true; }},
  };
  for (int r : {10, 33, 56}) {
    const Pixels ring = CircleOffsets(r);
    for (const auto& c : cases) {
      EXPECT_EQ(ArcOffsets(r, c.start, c.end), Select(ring, c.keep)) << c.name << " r=" << r;
    }
  }
}

TEST_F(DrawTest, AnArcAndItsComplementMakeTheCircle) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> angle(-7.0f, 13.0f);
  for (int r : {3, 17, 40, 120}) {
    const Pixels ring = CircleOffsets(r);
    for (int i = 0; i < 12; ++i) {
      const float a = angle(rng), b = angle(rng);
      const Pixels one = ArcOffsets(r, a, b), other = ArcOffsets(r, b, a);
      Pixels both = one;
      both.insert(other.begin(), other.end());
      // The two arcs may share pixels at their common ends, which a union permits, but a pixel
      // missed by both fails here. The angles span more than three turns, so some pairs ask for a
      // whole circle.
      EXPECT_EQ(both, ring) << "r=" << r << " " << a << " to " << b;
      for (const Pixels* arc : {&one, &other}) {
        for (auto p : *arc) EXPECT_TRUE(ring.count(p)) << "r=" << r << " off the circle";
      }
    }
  }
}

TEST_F(DrawTest, ClippingKeepsTheOnScreenPixelsOfAnArc) {
  const Pixels whole = ArcOffsets(90, 3.141593f, 0.0f);
  d.ClearScreen();
  // The full arc would reach column 690 and row 510, so it is cut by both the right and the bottom
  // edge.
  d.DrawArc(600, 420, 90, 15, 3.141593f, 0.0f);
  EXPECT_EQ(Lit(d), OnScreenOnly(Shift(whole, 600, 420)));
}

// ---------------------------------------------------------------------------------------
// Region fill

// Where on-screen pixel (x, y) sits in a page.
size_t PageIndex(int x, int y) { return static_cast<size_t>(y * kScreenWidth + x); }

// What a 4-connected flood from (x, y) over non-border pixels should leave on the page (a
// pixel's colour is its low four bits).
std::vector<uint8_t> ReferenceFill(std::vector<uint8_t> page, int x, int y, int fill, int border) {
  // The border is compared without masking, so the caller must pass fill and border already
  // reduced to 0..15.
  if (!OnScreen(x, y) || (page[PageIndex(x, y)] & 15) == border) return page;
  std::vector<bool> seen(kVisible);
  std::vector<size_t> todo = {PageIndex(x, y)};
  seen[todo[0]] = true;
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    page[i] = static_cast<uint8_t>(fill);
    const int px = static_cast<int>(i % kScreenWidth), py = static_cast<int>(i / kScreenWidth);
    const std::pair<int, int> steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto [dx, dy] : steps) {
      const int nx = px + dx, ny = py + dy;
      if (!OnScreen(nx, ny)) continue;
      const size_t n = PageIndex(nx, ny);
      // Progress is kept in seen, not read from the colours. That lets the flood cross pixels that
      // already have the fill colour, and keeps freshly written pixels from mattering when fill
      // and border are equal.
      if (!seen[n] && (page[n] & 15) != border) {
        seen[n] = true;
        todo.push_back(n);
      }
    }
  }
  return page;
}

TEST_F(DrawTest, FillInsideACircleStaysInside) {
  d.DrawCircle(100, 100, 30, 4);
  const Pixels ring = Lit(d);
  d.FillRegion(100, 100, 2, 4);
  for (int y = 0; y < kScreenHeight; ++y) {
    // On a row the ring does not touch, these starting values leave lo above hi, so no x counts as
    // inside and the row must still be 0.
    int lo = INT_MAX, hi = INT_MIN;
    for (auto [px, py] : ring) {
      if (py != y) continue;
      lo = std::min(lo, px);
      hi = std::max(hi, px);
    }
    for (int x = 0; x < kScreenWidth; ++x) {
      const int expected = ring.count({x, y}) ? 4 : (x > lo && x < hi) ? 2 : 0;
      ASSERT_EQ(d.pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(DrawTest, FillCrossesPixelsAlreadyOfTheFillColour) {
  // A wall of the fill colour splits the box; it is not a border, so both halves fill.
  d.DrawBox(50, 50, 150, 150, 4);
  d.DrawLine(100, 51, 100, 149, 2);
  d.FillBox(120, 60, 130, 70, 2);
  d.FillRegion(60, 100, 2, 4);
  for (int y = 40; y <= 160; ++y) {
    for (int x = 40; x <= 160; ++x) {
      const bool within = x >= 50 && x <= 150 && y >= 50 && y <= 150;
      const bool inside = x > 50 && x < 150 && y > 50 && y < 150;
      const bool edge = within && !inside;
      ASSERT_EQ(d.pixel(x, y), edge ? 4 : inside ? 2 : 0) << x << "," << y;
    }
  }
}

TEST_F(DrawTest, FillMatchesAFloodOnAwkwardPages) {
  struct Case {
    const char* name;
    std::function<uint8_t(int, int, std::mt19937&)> paint;
    int x, y, fill, border;
  };
  auto noise = [](double p) {
    return [p](int, int, std::mt19937& rng) -> uint8_t {
      std::uniform_real_distribution<double> u(0, 1);
      if (u(rng) < p) return 1;
      const uint8_t others[] = {0, 2, 3};
      // A pixel is border colour 1 with chance p and otherwise 0, 2 or 3 equally. Since 2 and 3
      // are also fill colours in these cases, the pages hold pixels that look filled before the
      // fill starts.
      return others[rng() % 3];
    };
  };
  const Case cases[] = {
      {"sparse noise", noise(0.2), 320, 240, 2, 1},
      {"noise near the percolation point", noise(0.4), 320, 240, 2, 1},
      {"dense noise from a corner", noise(0.55), 0, 0, 3, 1},
      // Walls every other column, open at the top and bottom in turn: one long snake.
      {"serpentine",
       [](int x, int y, std::mt19937&) -> uint8_t {
         if (x % 2 == 0) return 0;
         // Column 1 opens only at the top, column 3 only at the bottom, column 5 at the top again,
         // so the fill has to run the full height of each open column to reach the next.
         const bool gap = (x % 4 == 1) ? y == 0 : y == kScreenHeight - 1;
         return gap ? 0 : 1;
       },
       0, 240, 5, 1},
      // Diagonal steps do not connect: only the seed changes.
      {"checkerboard", [](int x, int y, std::mt19937&) -> uint8_t { return (x + y) % 2 ? 0 : 7; },
       1, 0, 9, 7},
      {"fill colour is the border colour", noise(0.3), 100, 100, 1, 1},
      {"colours taken mod 16", noise(0.3), 200, 300, 16 + 2, 16 + 1},
      // Bytes written straight into memory with high bits: only the low four bits count.
      {"page bytes with high bits",
       [noise](int x, int y, std::mt19937& rng) -> uint8_t {
         // The low four bits are 2, not the border's 1. Left to the noise, the seed could come out
         // as border and the fill would then do nothing.
         if (x == 320 && y == 240) return 0x32;  // the seed: open
         return static_cast<uint8_t>(noise(0.35)(x, y, rng) | (rng() % 16) << 4);
       },
       320, 240, 2, 1},
      // Long runs of open pixels between border columns at every alignment.
      {"border columns at odd spacings",
       [](int x, int y, std::mt19937&) -> uint8_t {
         // Rows where y % 37 is 3 have no border at all and join the strips between the columns;
         // without them only the seed's own strip would fill.
         return (x % 13 == 0 || x % 29 == 7) && y % 37 != 3 ? 1 : 0;
       },
       320, 240, 4, 1},
  };
  // One generator serves all the cases in turn, so adding or reordering a case that draws from it
  // changes the noise pages of those after it.
  std::mt19937 rng(99);
  for (const auto& c : cases) {
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) d.memory()[y * kScreenWidth + x] = c.paint(x, y, rng);
    }
    const auto expected = ReferenceFill(Page(), c.x, c.y, c.fill & 15, c.border & 15);
    d.FillRegion(c.x, c.y, c.fill, c.border);
    EXPECT_TRUE(Page() == expected) << c.name;
  }
}

TEST_F(DrawTest, FillOfABlankScreenCoversExactlyTheVisiblePage) {
  FillHidden(9);
  // The seed is the last visible pixel, so the hidden bytes begin right after it and the fill has
  // to spread up and left from there.
  d.FillRegion(639, 479, 13, 1);
  EXPECT_TRUE(std::all_of(d.memory(), d.memory() + kVisible, [](uint8_t b) { return b == 13; }));
  EXPECT_TRUE(HiddenAll(9));
}

TEST_F(DrawTest, FillFromABorderPixelOrOffScreenChangesNothing) {
  d.DrawCircle(100, 100, 30, 4);
  d.FillBox(0, 0, 639, 0, 4);
  const auto before = Page();
  // Several of these would pass if only the computed page index were checked: (640,0) has the same
  // index as the open pixel (0,1), and (0,480) is the first byte after the visible page.
  const Pixel seeds[] = {{130, 100}, {5, 0},   {-1, 0},           {640, 0},
                         {0, -1},    {0, 480}, {INT_MIN, INT_MAX}};
  for (auto [x, y] : seeds) {
    d.FillRegion(x, y, 2, 4);
    EXPECT_TRUE(Page() == before) << x << "," << y;
  }
}

// ---------------------------------------------------------------------------------------
// Wild arguments never reach memory past the visible page.

TEST_F(DrawTest, WildArgumentsNeverWriteBeyondTheVisiblePage) {
  FillHidden(9);
  // Negating INT_MIN overflows, so it is mapped to INT_MAX.
  auto neg = [](int v) { return v == INT_MIN ? INT_MAX : -v; };
  const int wild[] = {INT_MIN, -100000, -641, -1, 0, 320, 639, 640, 100000, INT_MAX};
  for (int a : wild) {
    for (int b : wild) {
      d.DrawLine(a, b, neg(b), a);
      d.DrawLine(a, a, b, b, 3);
      d.DrawBox(a, b, b, a, 5, 0xA5A5);
      d.DrawBox(a, neg(a), b, neg(b));
      d.FillBox(a, b, neg(b), neg(a), 6);
      // Halving comes before abs because INT_MIN itself has no absolute value in int.
      d.DrawCircle(a, b, std::abs(a / 2), 7);
      d.DrawCircle(b, a, INT_MAX, 8);
      d.DrawArc(a, b, std::abs(b / 2), 10, 1e30f, -1e30f);
      d.DrawArc(b, a, INT_MAX, 11, -0.5f, 4.0f);
      d.DrawArc(a, b, 100, 12, INFINITY, NAN);
      d.FillRegion(a, b, 13, 7);
    }
  }
  EXPECT_TRUE(HiddenAll(9));
  EXPECT_TRUE(std::all_of(d.memory(), d.memory() + kVisible, [](uint8_t v) { return v < 16; }));
}

// ---------------------------------------------------------------------------------------
// Circles, arcs and fills against the code they were first written as (draw_reference.h): the
// same pixels, the same rectangle marked, on random pages and with wild arguments.

class AgainstReference : public DrawTest {
 protected:
  // Runs `ours` on the display and `theirs` on a copy of its page; both must leave the same
  // page, ours must mark theirs' rectangle (as the display clips it) and bump the generation.
  template <class Ours, class Theirs>
  void Compare(const std::string& what, Ours ours, Theirs theirs) {
    std::vector<uint8_t> page = Page();
    // Discards the changes marked by earlier drawing, so that the rectangle taken after ours()
    // belongs to that call alone.
    d.TakeChanged();
    const uint64_t generation = d.generation();
    ours();
    // The reference returns circle and arc rectangles that may reach past the screen, so they are
    // clipped before they are compared with the display's.
    const Rect expected = theirs(page.data()).Clipped(kScreenWidth, kScreenHeight);
    const Rect marked = d.TakeChanged();
    ASSERT_TRUE(Page() == page) << what;
    ASSERT_EQ(d.generation(), generation + 1) << what;
    ASSERT_EQ(expected.empty(), marked.empty()) << what;
    // Two empty rectangles may hold different numbers, so the edges are compared only when there
    // is something marked.
    if (expected.empty()) return;
    ASSERT_EQ(marked.left, expected.left) << what;
    ASSERT_EQ(marked.top, expected.top) << what;
    ASSERT_EQ(marked.right, expected.right) << what;
    ASSERT_EQ(marked.bottom, expected.bottom) << what;
  }
  // A coordinate: mostly on or near the screen, sometimes far off or at the ends of int.
  int Coordinate(int extent) {
    switch (rng() % 8) {
      case 0:
        return static_cast<int>(rng() % 2001) - 1000;
      case 1:
        return rng() % 2 ? INT_MAX - static_cast<int>(rng() % 3)
                         : INT_MIN + static_cast<int>(rng() % 3);
      case 2:
        return static_cast<int>(rng());
      default:
        // Five draws in eight land here. For an extent of 640 the range is -40..679, which gives
        // shapes that cross either edge as well as ones inside.
        return static_cast<int>(rng() % static_cast<unsigned>(extent + 80)) - 40;
    }
  }
  int Radius() {
    switch (rng() % 8) {
      case 0:
        return static_cast<int>(rng() % 100000);
      case 1:
        return INT_MAX - static_cast<int>(rng() % 3);
      case 2:
        // Gives 0 down to -4, covering the single-pixel circle and the radii that draw nothing.
        return -static_cast<int>(rng() % 5);
      default:
        return static_cast<int>(rng() % 320);
    }
  }
  float Angle() {
    switch (rng() % 10) {
      case 0:
        return NAN;
      case 1:
        return rng() % 2 ? INFINITY : -1e30f;
      default:
        return std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
    }
  }
  // The fixed seed and a new fixture for each test make every run start from the same sequence, so
  // a failing case number can be reproduced.
  std::mt19937 rng{2024};
};

TEST_F(AgainstReference, CirclesAndArcs) {
  for (int i = 0; i < 4000; ++i) {
    // Shapes pile up for 50 cases between clears, so both versions also have to leave the older
    // pixels alone.
    if (i % 50 == 0) d.ClearScreen();
    const int x = Coordinate(kScreenWidth), y = Coordinate(kScreenHeight), r = Radius();
    const int colour = static_cast<int>(rng() % 16);
    const std::string what = "case " + std::to_string(i) + ": " + std::to_string(x) + "," +
                             std::to_string(y) + " r=" + std::to_string(r);
    if (i % 4 != 3) {
      Compare(
          what, [&] { d.DrawCircle(x, y, r, colour); },
          [&](uint8_t* page) { return reference::DrawCircle(page, x, y, r, colour); });
    } else {
      const float from = Angle(), to = Angle();
      Compare(
          what + " arc", [&] { d.DrawArc(x, y, r, colour, from, to); },
          [&](uint8_t* page) { return reference::DrawArc(page, x, y, r, colour, from, to); });
    }
  }
}

TEST_F(AgainstReference, Fills) {
  for (int i = 0; i < 600; ++i) {
    // A page of rings, boxes, lines and noise in a few colours, sometimes with high bits set.
    d.ClearScreen();
    const int shapes = static_cast<int>(rng() % 40);
    for (int k = 0; k < shapes; ++k) {
      // Colour 0 is among the four, so some shapes erase parts of earlier ones and open gaps in
      // their outlines.
      const int c = static_cast<int>(rng() % 4);
      const int x = static_cast<int>(rng() % 700) - 30, y = static_cast<int>(rng() % 540) - 30;
      switch (rng() % 4) {
        case 0:
          d.DrawCircle(x, y, static_cast<int>(rng() % 200), c);
          break;
        case 1:
          d.DrawBox(x, y, x + static_cast<int>(rng() % 300), y + static_cast<int>(rng() % 200), c,
                    static_cast<uint16_t>(rng()));
          break;
        case 2:
          d.DrawLine(x, y, static_cast<int>(rng() % 640), static_cast<int>(rng() % 480), c);
          break;
        default:
          d.FillBox(x, y, x + static_cast<int>(rng() % 20), y + static_cast<int>(rng() % 20), c);
          break;
      }
    }
    // About one page in three gets noise, with a density of up to 0.6; the others keep their clean
    // outlines and long open runs.
    const double noise = (rng() % 3 == 0) ? std::uniform_real_distribution<double>(0, 0.6)(rng) : 0;
    const bool high_bits = rng() % 5 == 0;
    for (int p = 0; p < kVisible; ++p) {
      uint8_t& px = d.memory()[p];
      if (noise > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < noise)
        px = static_cast<uint8_t>(rng() % 4);
      // Sets only the upper four bits, so the pixel's colour stays the same while its byte no
      // longer equals the plain colour value.
      if (high_bits) px = static_cast<uint8_t>(px | (rng() % 16) << 4);
    }
    // Fill ranges over -4..35 and border over -2..33, so both need reducing to four bits: a border
    // of -2 means 14 and one of 33 means 1.
    const int fill = static_cast<int>(rng() % 40) - 4, border = static_cast<int>(rng() % 36) - 2;
    // Every seventh case may start off the page, where both versions must leave it unchanged and
    // mark nothing; the rest start on a visible pixel.
    const int x = i % 7 == 0 ? Coordinate(kScreenWidth) : static_cast<int>(rng() % kScreenWidth);
    const int y = i % 7 == 0 ? Coordinate(kScreenHeight) : static_cast<int>(rng() % kScreenHeight);
    const std::string what = "case " + std::to_string(i) + ": from " + std::to_string(x) + "," +
                             std::to_string(y) + " fill " + std::to_string(fill) + " border " +
                             std::to_string(border);
    Compare(
        what, [&] { d.FillRegion(x, y, fill, border); },
        [&](uint8_t* page) { return reference::FillRegion(page, x, y, fill, border); });
  }
}

}  // namespace
}  // namespace zp
