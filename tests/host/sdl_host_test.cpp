// Tests of the window geometry behind the SDL host: 4:3 letterbox, pointer mapping, window scale.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "host/sdl/window_geometry.h"

namespace zp {
namespace {

// A window whose drawable has `ratio` pixels per point, viewport fitted as the host does it.
WindowGeometry Window(int w, int h, int ratio = 1) {
  // Window sizes are in points and output sizes in pixels; the fit is made in pixels, so the view
  // has to be scaled back before it is compared with a pointer position.
  WindowGeometry g;
  g.window_w = w;
  g.window_h = h;
  g.output_w = w * ratio;
  g.output_h = h * ratio;
  g.view = FitViewport(g.output_w, g.output_h);
  return g;
}

std::string Describe(const WindowGeometry& g) {
  return std::to_string(g.window_w) + "x" + std::to_string(g.window_h) + " points, " +
         std::to_string(g.output_w) + "x" + std::to_string(g.output_h) + " pixels";
}

// In 1920x1080, 3x fits the width but only 2x the height, so 1280x960 is shown with 640 and 120
// pixels left, half on each side: 320 and 60. Below 1x the size goes down to a multiple of 4 by 3:
// 639 gives 159 units, 636x477. Sizes with no room for 4x3 give the empty viewport.
TEST(FitViewport, WholeMultipleWhenItFitsElseLargest4By3Centred) {
  struct Case {
    int w, h;
    Viewport want;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},         // exact 1x
      {1280, 960, {0, 0, 1280, 960}},       // exact 2x
      {800, 600, {80, 60, 640, 480}},       // 1.25x is not whole: 1x, centred
      {1920, 1080, {320, 60, 1280, 960}},   // height limits to 2x
      {1919, 1441, {319, 240, 1280, 960}},  // just short of 3x wide; odd leftovers split down
      {2000, 480, {680, 0, 640, 480}},      // wide: pillarbox
      {639, 480, {1, 1, 636, 477}},         // below 1x: largest 4:3 that fits
      {320, 240, {0, 0, 320, 240}},         // half size
      {100, 1000, {0, 462, 100, 75}},       // tall and narrow
      {4, 3, {0, 0, 4, 3}},                 // the smallest that shows anything
      {3, 3, {}},                           // nothing fits
      {0, 0, {}},
      {-640, 480, {}},
      {640, -480, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitViewport(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

// At 1366x768 the height holds 256 units of 3, so kFit shows 1024x768 with (1366 - 1024) / 2 = 171
// at the left. kSharp stays at 640x480 there, since 2x needs 960 rows.
TEST(FitViewport, FitIsTheLargest4By3Whatever) {
  struct Case {
    int w, h;
    Viewport sharp, fit;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {800, 600, {80, 60, 640, 480}, {0, 0, 800, 600}},
      {1000, 600, {180, 60, 640, 480}, {100, 0, 800, 600}},
      {1280, 1024, {0, 32, 1280, 960}, {0, 32, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}, {240, 0, 1440, 1080}},
      {1366, 768, {363, 144, 640, 480}, {171, 0, 1024, 768}},
      {639, 480, {1, 1, 636, 477}, {1, 1, 636, 477}},
      {3, 3, {}, {}},
  };
  for (const Case& c : cases) {
    // Called without a scaling to pin the default argument to kSharp.
    EXPECT_EQ(FitViewport(c.w, c.h), c.sharp) << c.w << "x" << c.h;
    EXPECT_EQ(FitViewport(c.w, c.h, Scaling::kSharp), c.sharp) << c.w << "x" << c.h;
    EXPECT_EQ(FitViewport(c.w, c.h, Scaling::kFit), c.fit) << c.w << "x" << c.h;
  }
}

// A scale from 1 to 16 decides alone, even past the desktop's size. Otherwise a plausible
// remembered size is used, each side cut to the desktop by itself: 1000x2000 on 1280x1024 gives
// 1000x1024. With neither, the desktop picks a whole scale. 16384 still counts as a plausible
// side, 20000 does not, and an unknown desktop cuts nothing.
TEST(ChooseWindowPixels, ScaleThenRememberedSizeThenTheDesktop) {
  struct Case {
    const char* what;
    int scale;
    Size remembered, usable;
    Size want;
  };
  const Case cases[] = {
      {"nothing given: the desktop's whole scale", 0, {}, {1600, 1200}, {1280, 960}},
      {"nothing given, a small desktop", 0, {}, {1280, 1024}, {640, 480}},
      {"a HiDPI desktop in pixels", 0, {}, {2880, 1800}, {1920, 1440}},
      {"--scale wins over the remembered size", 3, {1000, 700}, {1280, 1024}, {1920, 1440}},
      {"--scale 1", 1, {}, {3840, 2160}, {640, 480}},
      {"the remembered size", 0, {1000, 700}, {1280, 1024}, {1000, 700}},
      {"a remembered size too small to be one", 0, {3, 700}, {1280, 1024}, {640, 480}},
      {"a remembered size too large to be one", 0, {20000, 700}, {1280, 1024}, {640, 480}},
      {"a remembered size larger than the desktop: cut to it",
       0,
       {16384, 16384},
       {1280, 1024},
       {1280, 1024}},
      {"one side larger than the desktop", 0, {1000, 2000}, {1280, 1024}, {1000, 1024}},
      {"the desktop unknown: the remembered size", 0, {16384, 16384}, {}, {16384, 16384}},
      {"a scale beyond 16 is none", 17, {}, {1280, 1024}, {640, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseWindowPixels(c.scale, c.remembered, c.usable), c.want) << c.what;
  }
}

// The ratio is given as two measured lengths, 640 points to 960 pixels for 1.5. Then 1280 pixels
// are 1280 * 640 / 960 = 853.3 points, rounded up to 854.
TEST(PointsForPixels, SizesTheWindowInRealPixels) {
  struct Case {
    const char* what;
    Size px;
    int points, pixels;  // the display's ratio, measured on a window
    Size want;
  };
  const Case cases[] = {
      {"no scaling", {1280, 960}, 640, 640, {1280, 960}},
      {"twice: a 2x window is 640x480 points", {1280, 960}, 640, 1280, {640, 480}},
      {"1.5: 1280 pixels are 853.3 points, rounded up", {1280, 960}, 640, 960, {854, 640}},
      {"1.25", {640, 480}, 640, 800, {512, 384}},
      {"no measurement: 1 to 1", {640, 480}, 0, 0, {640, 480}},
  };
  for (const Case& c : cases) {
    const Size pt = PointsForPixels(c.px, c.points, c.pixels);
    EXPECT_EQ(pt, c.want) << c.what;
    // The drawable of that many points holds the pixels asked for, and a whole scale of them
    // is sharp in it.
    const Size back = PixelsForPoints(pt, c.points, c.pixels);
    // This is why points round up: 853 points at 1.5 hold only 1279.5 pixels, which is short of
    // 2x, and the picture would drop to 1x.
    EXPECT_GE(back.w, c.px.w) << c.what;
    EXPECT_GE(back.h, c.px.h) << c.what;
    EXPECT_EQ(FitViewport(back.w, back.h).w, c.px.w) << c.what;
  }
}

TEST(FitViewport, AbsurdSizesStayInsideTheDrawable) {
  const Viewport v = FitViewport(INT_MAX, INT_MAX);
  EXPECT_GT(v.w, 0);
  EXPECT_EQ(v.w * 3, v.h * 4);
  EXPECT_GE(v.x, 0);
  EXPECT_GE(v.y, 0);
}

// On 1600x1200, 80 percent is exactly 1280x960, so 2x fits; at 1599 wide it is 1279.2 and only 1x
// does. On 3840x2160 the limit is 3072x1728, which takes 3x (1440 rows) but not 4x (1920).
TEST(ChooseWindowScale, LargestWholeScaleInsideEightyPercent) {
  struct Case {
    int w, h, want;
  };
  const Case cases[] = {
      {1280, 1024, 1},                   // 2x would need 1280x960 > 1024x819
      {1920, 1080, 1},                   // 960 > 864
      {1600, 1200, 2},                   // exactly 80%: 1280x960 fits
      {1599, 1200, 1},                   // a point short
      {2560, 1440, 2}, {3840, 2160, 3},  // height limits
      {800, 600, 1},   {100, 100, 1},    // at least 1 even when 1x does not fit
      {0, 0, 1},       {-1920, -1080, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseWindowScale(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

// A point is mapped by its centre. At half size, point 160 has its centre at 160.5 and each point
// covers two logical pixels, giving 321. In the HiDPI letterbox the view starts at pixel 60, which
// is point 30, so point 350 maps to 320. Points on the bars go to the nearest edge of the picture.
TEST(MapWindowToLogical, MapsThroughTheViewportAndClamps) {
  struct Case {
    const char* what;
    WindowGeometry g;
    int wx, wy;
    Point want;
  };
  const Case cases[] = {
      {"1x origin", Window(640, 480), 0, 0, {0, 0}},
      {"1x far corner", Window(640, 480), 639, 479, {639, 479}},
      {"2x", Window(1280, 960), 641, 479, {320, 239}},
      {"2x far corner", Window(1280, 960), 1279, 959, {639, 479}},
      {"letterbox viewport origin", Window(800, 600), 80, 60, {0, 0}},
      {"letterbox centre", Window(800, 600), 400, 300, {320, 240}},
      {"left/top bar", Window(800, 600), 79, 59, {0, 0}},
      {"right/bottom bar", Window(800, 600), 720, 540, {639, 479}},
      {"letterbox last pixel", Window(800, 600), 719, 539, {639, 479}},
      {"pillarbox 2x", Window(1920, 1080), 320 + 2 * 100, 60 + 2 * 50, {100, 50}},
      {"beyond the window", Window(640, 480), 5000, 7000, {639, 479}},
      {"negative", Window(640, 480), -3, -1, {0, 0}},
      {"extremes", Window(640, 480), INT_MIN, INT_MAX, {0, 479}},
      {"HiDPI 1x in points", Window(640, 480, 2), 321, 17, {321, 17}},
      {"HiDPI 2x in points", Window(1280, 960, 2), 641, 479, {320, 239}},
      {"HiDPI letterbox", Window(700, 480, 2), 30 + 320, 240, {320, 240}},
      {"half size", Window(320, 240), 160, 120, {321, 241}},  // centre of point 160: 321.0
      {"half size last point", Window(320, 240), 319, 239, {639, 479}},
      {"nothing shown", Window(3, 3), 1, 1, {0, 0}},
      {"empty window", WindowGeometry{}, 10, 10, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapWindowToLogical(c.wx, c.wy, c.g), c.want) << c.what;
  }
}

// The fields contradict each other on purpose; the result only has to stay on the logical screen,
// whatever the position.
TEST(MapWindowToLogical, InconsistentGeometryStaysInRange) {
  WindowGeometry g;
  g.window_w = g.window_h = INT_MAX;
  g.output_w = g.output_h = 1;
  // A left edge of INT_MIN makes even 0 - x too large for an int, so the mapping has to work in a
  // wider type.
  g.view = {INT_MIN, INT_MAX, INT_MAX, 1};
  for (int w : {INT_MIN, -1, 0, 1, INT_MAX}) {
    const Point p = MapWindowToLogical(w, w, g);
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 639);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 479);
    const Point q = MapLogicalToWindow(w, w, g);
    (void)q;  // must merely not overflow (UBSan)
  }
}

// Geometries of every kind the host meets: whole scales, letterboxes with odd leftovers,
// HiDPI with half-point offsets, and viewports smaller than 640x480 points.
const WindowGeometry kGeometries[] = {
    Window(640, 480),    Window(1280, 960),   Window(800, 600),     Window(1919, 1441),
    Window(641, 481, 2), Window(701, 483, 2), Window(1282, 962, 3), Window(2000, 480),
    Window(639, 479),    Window(400, 300),    Window(320, 240),     Window(123, 457),
};

// The walk begins and ends two points outside the window to include the clamped positions. Equal
// neighbours are allowed, as at 2x two points share one logical pixel.
TEST(MapWindowToLogical, NeverDecreasesAcrossTheWindow) {
  for (const WindowGeometry& g : kGeometries) {
    // Starting at 0 makes the first comparison also check that the result is not negative.
    int last_x = 0;
    for (int wx = -2; wx < g.window_w + 2; ++wx) {
      const int x = MapWindowToLogical(wx, 0, g).x;
      ASSERT_GE(x, last_x) << Describe(g) << " at " << wx;
      last_x = x;
    }
    // Together with the order checked above, this shows that the walk gets to the last logical
    // column and does not stop short of it.
    EXPECT_EQ(last_x, 639) << Describe(g);
    int last_y = 0;
    for (int wy = -2; wy < g.window_h + 2; ++wy) {
      const int y = MapWindowToLogical(0, wy, g).y;
      ASSERT_GE(y, last_y) << Describe(g) << " at " << wy;
      last_y = y;
    }
    EXPECT_EQ(last_y, 479) << Describe(g);
  }
}

// A warp to logical (x, y) followed by the motion it causes must land on (x, y) again.
TEST(MapLogicalToWindow, MapsBackToTheSameLogicalPixel) {
  for (const WindowGeometry& g : kGeometries) {
    // Logical pixels per point: at most 1 means every logical pixel has a point of its own.
    const double per_point_x = 640.0 * g.output_w / (double(g.view.w) * g.window_w);
    // For the 320x240 window this is 480 * 240 / (240 * 240) = 2, and at 1280x960 it is 0.5. The
    // 641x481 window at ratio 2 gives exactly 1, which still demands an exact return.
    const double per_point_y = 480.0 * g.output_h / (double(g.view.h) * g.window_h);
    for (int x = 0; x < 640; ++x) {
      // The other coordinate stays at 0, so each axis is checked along its full length without
      // trying all pairs.
      const Point w = MapLogicalToWindow(x, 0, g);
      ASSERT_GE(w.x, 0) << Describe(g);
      // A warp target must lie inside the window even when the picture reaches its last column.
      ASSERT_LT(w.x, g.window_w) << Describe(g);
      const int back = MapWindowToLogical(w.x, w.y, g).x;
      if (per_point_x <= 1.0) {
        ASSERT_EQ(back, x) << Describe(g);
      } else {
        // Here several logical pixels share one point, so a return may be off, but by no more than
        // the pixels that one point covers.
        ASSERT_LE(std::abs(back - x), per_point_x) << Describe(g) << " x " << x;
      }
    }
    for (int y = 0; y < 480; ++y) {
      const Point w = MapLogicalToWindow(0, y, g);
      ASSERT_GE(w.y, 0) << Describe(g);
      ASSERT_LT(w.y, g.window_h) << Describe(g);
      const int back = MapWindowToLogical(w.x, w.y, g).y;
      if (per_point_y <= 1.0) {
        ASSERT_EQ(back, y) << Describe(g);
      } else {
        ASSERT_LE(std::abs(back - y), per_point_y) << Describe(g) << " y " << y;
      }
    }
  }
}

TEST(MapLogicalToWindow, ClampsOffScreenPointsToTheEdges) {
  const WindowGeometry g = Window(800, 600);
  EXPECT_EQ(MapLogicalToWindow(-50, -1, g), MapLogicalToWindow(0, 0, g));
  // 640 is already one past the last column, so it must act as 639, just as 10000 acts as 479.
  EXPECT_EQ(MapLogicalToWindow(640, 10000, g), MapLogicalToWindow(639, 479, g));
  // The 1x picture starts at 80, 60 in this window, so the centre is 80 + 320 and 60 + 240.
  EXPECT_EQ(MapLogicalToWindow(320, 240, g), (Point{400, 300}));
}

}  // namespace
}  // namespace zp
