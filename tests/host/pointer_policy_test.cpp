// The window's pointer policy without a window: steps of motion, warps asked and seen, refused
// warps, window changes and their settling time, leaving and coming back.
#include "host/sdl/pointer_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zp {
namespace {

// A window of w x h points, one pixel a point, the viewport fitted as the host does it.
WindowGeometry Window(int w, int h) {
  WindowGeometry g;
  g.window_w = g.output_w = w;
  g.window_h = g.output_h = h;
  g.view = FitViewport(w, h);
  return g;
}
// 800x600: the picture at 1x with bars, window point (80 + x, 60 + y) over logical (x, y).
const WindowGeometry kSmall = Window(800, 600);
// 1280x960: the picture at 2x, window point (2x, 2y) over logical (x, y).
const WindowGeometry kLarge = Window(1280, 960);

using Outcome = PointerPolicy::Outcome;
constexpr std::nullopt_t kNone = std::nullopt;

// One step at `ms` milliseconds: what happens, and what the policy asks of the host.
struct Step {
  enum Kind { kMotion, kWarpAsked, kChanged, kLeft } kind;
  double ms;
  Point p;                   // kMotion: window point; kWarpAsked: logical; kChanged: the mouse
  bool can_warp = true;      // whether the system would move the real pointer
  bool ours = false;         // kChanged: our own fullscreen toggle
  bool mouse_inside = true;  // kChanged: the mouse over the window
  const WindowGeometry* g = &kSmall;  // the window as it is now
  std::optional<Point> deliver;       // the game's pointer handed on
  std::optional<Point> warp;          // the window point the real pointer is moved to
};
Step Motion(double ms, Point w, std::optional<Point> deliver, bool can_warp = true,
            const WindowGeometry* g = &kSmall) {
  return {Step::kMotion, ms, w, can_warp, false, true, g, deliver, kNone};
}
Step WarpAsked(double ms, Point logical, std::optional<Point> warp, bool can_warp = true) {
  return {Step::kWarpAsked, ms, logical, can_warp, false, true, &kSmall, kNone, warp};
}
Step Changed(double ms, bool ours, bool inside, Point mouse, const WindowGeometry* g,
             std::optional<Point> warp, bool can_warp = true) {
  return {Step::kChanged, ms, mouse, can_warp, ours, inside, g, kNone, warp};
}
Step Left(double ms) { return {Step::kLeft, ms, {}, true, false, true, &kSmall, kNone, kNone}; }

TEST(PointerPolicy, StepsGiveTheGamesPointerAndTheWarps) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"plain motion is the real pointer over the picture; a repeat is no input; a bar is the edge",
       {Motion(0, {180, 160}, Point{100, 100}), Motion(1, {180, 160}, kNone),
        Motion(2, {181, 160}, Point{101, 100}), Motion(3, {10, 160}, Point{0, 100})}},
      {"a warp moves the real pointer; its own motion is no input; then plain motion",
       {Motion(0, {180, 160}, Point{100, 100}), WarpAsked(1, {320, 360}, Point{400, 420}),
        Motion(2, {400, 420}, kNone), Motion(3, {401, 420}, Point{321, 360})}},
      {"a warp not allowed: the game's pointer follows the real one's motion from the warp's place",
       {Motion(0, {180, 160}, Point{100, 100}), WarpAsked(1, {320, 360}, kNone, false),
        Motion(2, {180, 160}, kNone), Motion(3, {190, 160}, Point{330, 360}, false)}},
      {"a warp's own motion is waited for 300 ms: seen at 299 ms",
       {Motion(0, {180, 160}, Point{100, 100}), WarpAsked(0, {320, 360}, Point{400, 420}),
        Motion(100, {190, 160}, Point{330, 360}), Motion(299, {400, 420}, kNone)}},
      {"a warp whose motion does not come in 300 ms counts as refused: following goes on",
       {Motion(0, {180, 160}, Point{100, 100}), WarpAsked(0, {320, 360}, Point{400, 420}),
        Motion(100, {190, 160}, Point{330, 360}), Motion(300, {400, 420}, Point{540, 479})}},
      {"a warp onto the real pointer's own place needs no warp and leaves no offset",
       {Motion(0, {180, 160}, Point{100, 100}), WarpAsked(1, {100, 100}, kNone),
        Motion(2, {181, 160}, Point{101, 100})}},
      {"a warp before the pointer was ever seen: nothing moves, its first place is taken",
       {WarpAsked(0, {320, 360}, kNone), Motion(1, {180, 160}, Point{100, 100})}},
      {"a resize under the pointer: the game's pointer keeps its place, the real one is moved "
       "over it, motion is the window's until that warp is seen",
       {Motion(0, {180, 160}, Point{100, 100}),
        Changed(10, false, true, {180, 160}, &kLarge, Point{200, 200}),
        Motion(20, {190, 170}, kNone, true, &kLarge), Motion(30, {200, 200}, kNone, true, &kLarge),
        Motion(40, {202, 200}, Point{101, 100}, true, &kLarge)}},
      {"a resize with warps refused: motion is the window's for 300 ms, then follows from the "
       "game's place",
       {Motion(0, {180, 160}, Point{100, 100}, false),
        Changed(10, false, true, {180, 160}, &kLarge, kNone, false),
        Motion(100, {190, 170}, kNone, false, &kLarge),
        Motion(309, {192, 170}, kNone, false, &kLarge),
        Motion(310, {200, 170}, Point{104, 100}, false, &kLarge)}},
      {"a change of the window with the mouse elsewhere is no motion",
       {Motion(0, {180, 160}, Point{100, 100}), Changed(10, false, false, {}, &kSmall, kNone),
        Motion(20, {190, 170}, Point{110, 110})}},
      {"our own toggle before the pointer was seen settles, with nothing to anchor to",
       {Changed(0, true, false, {}, &kSmall, kNone), Motion(400, {180, 160}, Point{100, 100})}},
      {"leaving and coming back drops the offset: the first place is taken as it is",
       {Motion(0, {180, 160}, Point{100, 100}, false), WarpAsked(1, {320, 360}, kNone, false),
        Left(2), Motion(3, {185, 160}, Point{105, 100}, false)}},
      {"a warp while the pointer is out leaves nothing behind",
       {Motion(0, {180, 160}, Point{100, 100}), Left(1), WarpAsked(2, {320, 360}, kNone),
        Motion(3, {185, 160}, Point{105, 100})}},
      {"leaving while the window settles is the window's doing: the offset stays",
       {Motion(0, {180, 160}, Point{100, 100}, false), WarpAsked(1, {320, 360}, kNone, false),
        Changed(2, true, true, {180, 160}, &kSmall, kNone, false), Left(100),
        Motion(400, {190, 160}, Point{330, 360}, false)}},
      {"a drag beyond the window's edges takes the pointer out: the next place is taken as it is",
       {Motion(0, {180, 160}, Point{100, 100}, false), WarpAsked(1, {320, 360}, kNone, false),
        Motion(2, {-50, 160}, Point{0, 100}, false),
        Motion(3, {180, 160}, Point{100, 100}, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointerPolicy policy;
    int n = 0;
    for (const Step& s : c.steps) {
      ++n;
      const auto now = static_cast<uint64_t>(s.ms * 1000);
      Outcome got;
      switch (s.kind) {
        case Step::kMotion:
          got = policy.Motion(s.p, *s.g, now, s.can_warp);
          break;
        case Step::kWarpAsked:
          got = policy.WarpAsked(s.p.x, s.p.y, *s.g, now, s.can_warp);
          break;
        case Step::kChanged:
          got = policy.WindowChanged(s.ours, s.mouse_inside, s.p, *s.g, now, s.can_warp);
          break;
        case Step::kLeft:
          policy.Left(now);
          break;
      }
      const Outcome want{s.deliver, s.warp};
      EXPECT_EQ(got.deliver, want.deliver) << "step " << n << ": the game's pointer";
      EXPECT_EQ(got.warp, want.warp) << "step " << n << ": the warp";
    }
  }
}

// The captured pointer shares only the repeat filter: a place the game set is no input.
TEST(PointerPolicy, APlacedPointerIsNoInputWhenOfferedAgain) {
  PointerPolicy policy;
  EXPECT_EQ(policy.game(), (Point{320, 240})) << "where the driver starts";
  EXPECT_TRUE(policy.Offer({320, 240})) << "the first place is input even at the start";
  policy.Placed(900, -3);
  EXPECT_EQ(policy.game(), (Point{639, 0})) << "clamped into the screen";
  EXPECT_FALSE(policy.Offer({639, 0}));
  EXPECT_TRUE(policy.Offer({638, 0}));
}

}  // namespace
}  // namespace zp
