// The host-side pointer mapping: plain following, the offset after an anchor, the screen's
// edges, and leaving and coming back into the window.
#include <gtest/gtest.h>

#include <vector>

#include "hostkit/pointer_map.h"

namespace zp {
namespace {

// One step of a case: the real pointer moves (with the game's pointer expected), the host
// anchors the game's pointer, or the real pointer leaves the window.
struct Step {
  enum Kind { kMove, kAnchor, kLeave } kind;
  PointerPlace a;  // kMove: the real place; kAnchor: the game's place
  PointerPlace b;  // kMove: the game's pointer expected; kAnchor: the real place
};
Step Move(int rx, int ry, int gx, int gy) { return {Step::kMove, {rx, ry}, {gx, gy}}; }
Step Anchor(int gx, int gy, int rx, int ry) { return {Step::kAnchor, {gx, gy}, {rx, ry}}; }
Step Leave() { return {Step::kLeave, {}, {}}; }

TEST(PointerMap, FollowsTheRealPointerWithItsOffset) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"no anchor: the real place itself, clamped into the screen",
       {Move(10, 20, 10, 20), Move(639, 479, 639, 479), Move(-5, 900, 0, 479)}},
      {"the reward face: put below it, the real pointer elsewhere; motion from that place",
       {Move(300, 250, 300, 250), Anchor(320, 360, 300, 250), Move(301, 250, 321, 360),
        Move(301, 130, 321, 240)}},
      {"an anchor with the real pointer still: later places keep the offset",
       {Anchor(100, 100, 400, 300), Move(400, 300, 100, 100), Move(410, 290, 110, 90)}},
      {"beyond an edge the game's pointer stays on it, and a motion back moves it at once",
       {Anchor(600, 100, 100, 100), Move(200, 100, 639, 100), Move(199, 100, 638, 100),
        Move(0, 100, 439, 100)}},
      {"the top edge too",
       {Anchor(320, 10, 320, 200), Move(320, 150, 320, 0), Move(320, 151, 320, 1)}},
      {"leaving and coming back: the first place after it is taken as it is",
       {Anchor(320, 360, 300, 250), Move(300, 251, 320, 361), Leave(), Move(5, 6, 5, 6),
        Move(7, 8, 7, 8)}},
      {"leaving without coming back keeps nothing: a new anchor counts",
       {Anchor(320, 360, 300, 250), Leave(), Anchor(50, 60, 10, 10), Move(11, 10, 51, 60)}},
      {"an anchor where the real pointer is leaves no offset",
       {Anchor(42, 43, 42, 43), Move(50, 50, 50, 50)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointerMap map(PointerMap::Start::kInside);
    int n = 0;
    for (const Step& s : c.steps) {
      ++n;
      switch (s.kind) {
        case Step::kMove:
          EXPECT_EQ(map.Follow(s.a), s.b) << "step " << n;
          break;
        case Step::kAnchor:
          map.Anchor(s.a, s.b);
          break;
        case Step::kLeave:
          map.Left();
          break;
      }
    }
  }
}

TEST(PointerMap, AWindowThatHasNotSeenThePointerTakesItsFirstPlaceAsItIs) {
  PointerMap map;  // starts outside
  EXPECT_TRUE(map.outside());
  EXPECT_EQ(map.Follow({200, 100}), (PointerPlace{200, 100}));
  EXPECT_FALSE(map.outside());
  map.Anchor({0, 0}, {200, 100});
  EXPECT_TRUE(map.offset());
  map.Direct();  // the host moved the real pointer there after all
  EXPECT_FALSE(map.offset());
  EXPECT_EQ(map.Follow({201, 100}), (PointerPlace{201, 100}));
}

}  // namespace
}  // namespace zp
