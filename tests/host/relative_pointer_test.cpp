// The captured pointer: relative motion in window points to logical pixels at the scale the
// picture is shown, fractions carried, the screen's edges.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/relative_pointer.h"

namespace zp {
namespace {

// Window sizes stay in points while the viewport is fitted in output pixels, so a 640x480 window
// at ratio 2 carries a 1280x960 view.
WindowGeometry Window(int w, int h, int ratio, Scaling scaling = Scaling::kSharp) {
  WindowGeometry g;
  g.window_w = w;
  g.window_h = h;
  g.output_w = w * ratio;
  g.output_h = h * ratio;
  g.view = FitViewport(g.output_w, g.output_h, scaling);
  return g;
}

TEST(RelativePointer, MovesAtThePicturesScaleAndCarriesFractions) {
  struct Case {
    const char* what;
    WindowGeometry g;
    std::vector<Point> steps;  // motions in points
    Point want;                // from 100, 100
  };
  // At 2x a motion of 5 points is 2.5 pixels, so y goes from 100 to 102 with a half left over. In
  // the edge case, -500 points stop x at 0 and the overshoot is dropped: the next 2 points give x
  // 1 straight away.
  const Case cases[] = {
      {"1x: a point a pixel", Window(640, 480, 1), {{10, 5}}, {110, 105}},
      {"2x: two points a pixel", Window(1280, 960, 1), {{10, 5}}, {105, 102}},
      {"2x: single points add up", Window(1280, 960, 1), {{1, 1}, {1, 1}, {1, 1}}, {101, 101}},
      {"2x: back and forth leaves it where it was",
       Window(1280, 960, 1),
       {{1, 0}, {-1, 0}, {1, 0}, {-1, 0}},
       {100, 100}},
      {"HiDPI: 640x480 points of 2 pixels each show 1x in points",
       Window(640, 480, 2),
       {{10, 5}},
       {110, 105}},
      {"fit at 1.25x: 5 points are 4 pixels",
       Window(800, 600, 1, Scaling::kFit),
       {{5, 5}, {5, 5}},
       {108, 108}},
      {"the edges hold it", Window(640, 480, 1), {{-500, -500}}, {0, 0}},
      {"and a motion back moves it at once", Window(1280, 960, 1), {{-500, 0}, {2, 0}}, {1, 100}},
      {"the far edges", Window(640, 480, 1), {{5000, 5000}}, {639, 479}},
      {"a window showing nothing: a pixel a point", WindowGeometry{}, {{3, 4}}, {103, 104}},
  };
  for (const Case& c : cases) {
    // A new pointer for each case, so no fraction carries over from the case before.
    RelativePointer p;
    p.Place(100, 100);
    // Steps go in one by one because the carry is under test: three single points at 2x make 1.5
    // pixels and land on 101, where cutting each half off would leave 100.
    for (const Point s : c.steps) p.Move(s.x, s.y, c.g);
    EXPECT_EQ(p.place(), c.want) << c.what;
  }
}

// Each axis is clamped on its own: -5 becomes 0 and 900 becomes 479.
TEST(RelativePointer, StartsInTheMiddleAndIsPlacedWithinTheScreen) {
  RelativePointer p;
  EXPECT_EQ(p.place(), (Point{320, 240}));
  p.Place(-5, 900);
  EXPECT_EQ(p.place(), (Point{0, 479}));
}

}  // namespace
}  // namespace zp
