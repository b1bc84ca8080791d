// The hosts' one pointer mapping: plain following, the offset after an anchor or a warp, the
// screen's edges and the bars beyond them, early warps, touches, leaving and coming back.
#include <gtest/gtest.h>

#include <vector>

#include "hostkit/pointer_map.h"

namespace zp {
namespace {

// One step of a case: the real pointer moves (with the game's pointer expected), the host
// anchors the game's pointer, the game warps (anchored or not, as expected), a finger touches
// (the game's pointer expected), the real pointer is moved over the game's, or it leaves.
struct Step {
  // The kind decides which of the other fields a step uses. The loop in the test needs a branch
  // for each kind, since the switch has no default: a new kind without one would be passed over
  // and check nothing.
  enum Kind { kMove, kAnchor, kWarp, kTouch, kDirect, kLeave } kind;
  Point a;               // kMove, kTouch: the real place; kAnchor, kWarp: the game's place
  Point b;               // kMove, kTouch: the game's pointer expected; kAnchor: the real place
  // False is expected where the map has no current place of the real pointer to measure from:
  // before its first move, after it left, or after a touch.
  bool anchors = false;  // kWarp: whether the warp anchors
};
// These helpers fill Step by position. Both places are of the same type, so swapping a and b in
// the struct would still compile and quietly exchange input and expectation.
Step Move(int rx, int ry, int gx, int gy) { return {Step::kMove, {rx, ry}, {gx, gy}}; }
// The order is the reverse of Move: the game's place first, then the real one. Anchor(320, 360,
// 300, 250) sets an offset of (20, 110), so a real place of (301, 250) then gives (321, 360).
Step Anchor(int gx, int gy, int rx, int ry) { return {Step::kAnchor, {gx, gy}, {rx, ry}}; }
// No real place is given, because the map measures from the last one it followed. After Move(32,
// 80), Warp(320, 360) leaves an offset of (288, 280), and Move(42, 60) gives (330, 340).
Step Warp(int gx, int gy, bool anchors) { return {Step::kWarp, {gx, gy}, {}, anchors}; }
Step Touch(int x, int y, int gx, int gy) { return {Step::kTouch, {x, y}, {gx, gy}}; }
Step Direct() { return {Step::kDirect, {}, {}}; }
Step Leave() { return {Step::kLeave, {}, {}}; }

using Start = PointerMap::Start;

TEST(PointerMap, FollowsTheRealPointerWithItsOffset) {
  struct Case {
    const char* what;
    // Some cases anchor before any move, which is why they start inside; a case about the first
    // place seen starts outside.
    Start start;
    std::vector<Step> steps;
  };
  // Clamping at an edge also changes the offset. With the game's pointer at (600, 100) over a real
  // (100, 100), the offset is 500 across; a real x of 200 would give 700, so the result is 639 and
  // the offset shrinks to 439. A real x of 199 then gives 638 at once.
  const Case cases[] = {
      {"no anchor: the real place itself, clamped into the screen",
       Start::kInside,
       {Move(10, 20, 10, 20), Move(639, 479, 639, 479), Move(-5, 900, 0, 479),
        Move(100, 200, 100, 200)}},
      {"the reward face: put below it, the real pointer elsewhere; motion from that place",
       Start::kInside,
       {Move(300, 250, 300, 250), Anchor(320, 360, 300, 250), Move(301, 250, 321, 360),
        Move(301, 130, 321, 240)}},
      {"the same by a warp over the real pointer's last place",
       Start::kOutside,
       {Move(32, 80, 32, 80), Warp(320, 360, true), Move(42, 60, 330, 340), Move(32, 0, 320, 280)}},
      {"an anchor with the real pointer still: later places keep the offset",
       Start::kInside,
       {Anchor(100, 100, 400, 300), Move(400, 300, 100, 100), Move(410, 290, 110, 90)}},
      {"beyond an edge the game's pointer stays on it, and a motion back moves it at once",
       Start::kInside,
       {Anchor(600, 100, 100, 100), Move(200, 100, 639, 100), Move(199, 100, 638, 100),
        Move(0, 100, 439, 100)}},
      {"the top edge too",
       Start::kInside,
       {Anchor(320, 10, 320, 200), Move(320, 150, 320, 0), Move(320, 151, 320, 1)}},
      {"pushing past the bottom edge uses the offset up, never grows it",
       Start::kOutside,
       {Move(300, 100, 300, 100), Warp(300, 400, true), Move(300, 179, 300, 479),
        Move(300, 250, 300, 479), Move(300, 200, 300, 429), Move(300, 100, 300, 329)}},
      {"over a bar the real pointer is at the nearest edge: along the bar nothing moves that way",
       Start::kOutside,
       {Move(300, 200, 300, 200), Warp(10, 10, true), Move(290, 190, 0, 0), Move(700, 200, 349, 10),
        Move(900, 200, 349, 10), Move(900, 250, 349, 60), Move(-40, 250, 0, 60),
        Move(10, 260, 10, 70)}},
      {"a warp before the real pointer's first place leaves nothing: the first place is taken",
       Start::kOutside,
       {Warp(320, 360, false), Move(500, 50, 500, 50), Move(510, 40, 510, 40)}},
      {"a warp after the real pointer left leaves nothing either",
       Start::kOutside,
       {Move(100, 100, 100, 100), Leave(), Warp(300, 300, false), Move(50, 60, 50, 60)}},
      {"leaving and coming back: the first place after it is taken as it is",
       Start::kInside,
       {Anchor(320, 360, 300, 250), Move(300, 251, 320, 361), Leave(), Move(5, 6, 5, 6),
        Move(7, 8, 7, 8)}},
      {"leaving without coming back keeps nothing: a new anchor counts",
       Start::kInside,
       {Anchor(320, 360, 300, 250), Leave(), Anchor(50, 60, 10, 10), Move(11, 10, 51, 60)}},
      {"an anchor where the real pointer is leaves no offset",
       Start::kInside,
       {Anchor(42, 43, 42, 43), Move(50, 50, 50, 50)}},
      {"a window that has not seen the pointer takes its first place; Direct drops the offset",
       Start::kOutside,
       {Move(200, 100, 200, 100), Anchor(0, 0, 200, 100), Move(200, 100, 0, 0), Direct(),
        Move(201, 100, 201, 100)}},
      {"a touch goes under the finger, clamped; the mouse after it is absolute",
       Start::kOutside,
       {Move(100, 100, 100, 100), Warp(300, 300, true), Touch(-5, 700, 0, 479),
        Touch(200, 100, 200, 100), Move(10, 20, 10, 20)}},
      {"a warp after a touch leaves nothing: the mouse's place is not known",
       Start::kOutside,
       {Touch(200, 100, 200, 100), Warp(50, 50, false), Move(400, 300, 400, 300)}},
      {"a warp beyond the screen is clamped into it",
       Start::kOutside,
       {Move(10, 20, 10, 20), Warp(900, -4, true), Move(10, 20, 639, 0), Move(0, 30, 629, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own map, so no offset or last place carries over from the case before;
    // within a case every step builds on the earlier ones.
    PointerMap map(c.start);
    EXPECT_EQ(map.outside(), c.start == Start::kOutside);
    int n = 0;
    for (const Step& s : c.steps) {
      ++n;
      switch (s.kind) {
        case Step::kMove:
          // A mismatch does not stop the case, so one wrong offset can fail several later steps
          // too: look at the lowest step number first.
          EXPECT_EQ(map.Follow(s.a), s.b) << "step " << n;
          break;
        case Step::kAnchor:
          // Nothing is checked here; a wrong anchor shows up in the Move steps that follow.
          map.Anchor(s.a, s.b);
          break;
        case Step::kWarp:
          // Only the result is compared here. Where the game's pointer went, clamping included,
          // shows in the next Move: Warp(900, -4) over a real (10, 20) must give (639, 0) there.
          EXPECT_EQ(map.Warp(s.a), s.anchors) << "step " << n;
          break;
        case Step::kTouch:
          EXPECT_EQ(map.Touch(s.a), s.b) << "step " << n;
          break;
        case Step::kDirect:
          map.Direct();
          EXPECT_FALSE(map.offset()) << "step " << n;
          break;
        case Step::kLeave:
          map.Left();
          EXPECT_TRUE(map.outside()) << "step " << n;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace zp
