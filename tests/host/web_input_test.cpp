// The web host's input rules, natively: DOM keys, page points on the logical screen, the pointer
// that follows the real one from where the game put it, one finger at a time.
#include "host/web/web_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zp::web {
namespace {

using Kind = KeyAction::Kind;

TEST(WebKeyTest, KeysMapAsTheDesktopWindowMapsThem) {
  struct Case {
    const char* key;
    bool alt, ctrl, meta;
    Kind kind;
    uint8_t ascii, scan;
  };
  const Case cases[] = {
      {"Escape", false, false, false, Kind::kDeliver, 27, 0x01},
      {"Escape", false, true, false, Kind::kDeliver, 27, 0x01},  // named keys ignore modifiers
      {"Enter", false, false, false, Kind::kDeliver, 13, 0x1C},
      {"Backspace", false, false, false, Kind::kDeliver, 8, 0x0E},
      {"Tab", false, false, false, Kind::kDeliver, 9, 0x0F},
      {"ArrowUp", false, false, false, Kind::kDeliver, 0, 0x48},
      {"ArrowLeft", false, false, false, Kind::kDeliver, 0, 0x4B},
      {"PageDown", false, false, false, Kind::kDeliver, 0, 0x51},
      {"Delete", false, false, false, Kind::kDeliver, 0, 0x53},
      {"F1", false, false, false, Kind::kDeliver, 0, 0x3B},
      {"F10", false, false, false, Kind::kDeliver, 0, 0x44},
      {"F12", false, false, false, Kind::kDeliver, 0, 0x86},
      {"a", false, false, false, Kind::kDeliver, 'a', 0},
      {"A", false, false, false, Kind::kDeliver, 'A', 0},
      {" ", false, false, false, Kind::kDeliver, ' ', 0},
      {"~", false, false, false, Kind::kDeliver, '~', 0},
      {"a", true, false, false, Kind::kDeliver, 'a', 0},
      {"a", false, true, false, Kind::kIgnore, 0, 0},  // the browser's shortcuts
      {"r", false, false, true, Kind::kIgnore, 0, 0},
      {"F11", false, false, false, Kind::kToggleFullscreen, 0, 0},
      {"Enter", true, false, false, Kind::kToggleFullscreen, 0, 0},
      {"Shift", false, false, false, Kind::kIgnore, 0, 0},
      {"Dead", false, false, false, Kind::kIgnore, 0, 0},
      {"\xC3\xA9", false, false, false, Kind::kIgnore, 0, 0},  // é: not ASCII
      {"\x7F", false, false, false, Kind::kIgnore, 0, 0},
      {"", false, false, false, Kind::kIgnore, 0, 0},
      {"F13", false, false, false, Kind::kIgnore, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "' alt " + std::to_string(c.alt) + " ctrl " +
                 std::to_string(c.ctrl) + " meta " + std::to_string(c.meta));
    const KeyAction a = MapDomKey(c.key, c.alt, c.ctrl, c.meta);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == Kind::kDeliver) {
      EXPECT_EQ(a.code.ascii, c.ascii);
      EXPECT_EQ(a.code.scan, c.scan);
    }
  }
}

TEST(WebPointTest, PagePointsLandOnTheLogicalPixelUnderThem) {
  struct Case {
    double x, y;
    CanvasBox box;
    int lx, ly;
  };
  const CanvasBox one{0, 0, 640, 480};
  const CanvasBox twice{100, 20, 1280, 960};  // letterboxed, two page pixels a logical one
  const CanvasBox odd{3.5, 0, 1000, 750};     // a scale that is no whole number
  const Case cases[] = {
      {0, 0, one, 0, 0},
      {639, 479, one, 639, 479},
      {100, 200, one, 100, 200},
      {100, 20, twice, 0, 0},
      {101, 21, twice, 0, 0},
      {102, 22, twice, 1, 1},
      {1379, 979, twice, 639, 479},
      {99, 19, twice, -1, -1},       // in the bar: left of and above the screen
      {1380, 980, twice, 640, 480},  // beyond it
      {3.5, 0, odd, 0, 0},
      {503, 374, odd, 320, 239},  // the centre of page pixel 503 is at 503.5
      {1002, 749, odd, 639, 479},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(UnclampedLogical(c.x, c.y, c.box), (LogicalPoint{c.lx, c.ly}));
  }
  EXPECT_EQ(UnclampedLogical(5, 5, CanvasBox{0, 0, 0, 480}), (LogicalPoint{0, 0})) << "no size";
  const double inf = std::numeric_limits<double>::infinity();
  const LogicalPoint far = UnclampedLogical(inf, -1e300, one);
  EXPECT_LE(std::abs(far.x), 1 << 20);
  EXPECT_LE(std::abs(far.y), 1 << 20);
  EXPECT_EQ(UnclampedLogical(std::nan(""), 5, one).x, 0);
}

TEST(WebPointerTest, WithoutAWarpTheGamePointerIsTheRealOneClampedToTheScreen) {
  PointerFollower p;
  EXPECT_EQ(p.MouseAt({100, 200}), (LogicalPoint{100, 200}));
  EXPECT_EQ(p.MouseAt({-30, 500}), (LogicalPoint{0, 479}));
  EXPECT_EQ(p.MouseAt({100, 200}), (LogicalPoint{100, 200})) << "no offset is left from the edge";
}

TEST(WebPointerTest, AfterAWarpTheGamePointerFollowsTheRealOnesMotionFromThere) {
  PointerFollower p;
  p.MouseAt({32, 80});
  p.WarpTo(320, 360);  // the face puts the pointer below it
  EXPECT_EQ(p.game(), (LogicalPoint{320, 360}));
  EXPECT_EQ(p.MouseAt({42, 60}), (LogicalPoint{330, 340})) << "moved by the real motion";
  EXPECT_EQ(p.MouseAt({32, 0}), (LogicalPoint{320, 280}));
}

TEST(WebPointerTest, PushingPastAnEdgeUsesTheOffsetUp) {
  PointerFollower p;
  p.MouseAt({300, 100});
  p.WarpTo(300, 400);  // 300 below the real pointer
  EXPECT_EQ(p.MouseAt({300, 179}), (LogicalPoint{300, 479}));
  EXPECT_EQ(p.MouseAt({300, 250}), (LogicalPoint{300, 479})) << "stopped at the edge";
  EXPECT_EQ(p.offset(), (LogicalPoint{0, 229}));
  EXPECT_EQ(p.MouseAt({300, 200}), (LogicalPoint{300, 429})) << "and back from it at once";
  // The real pointer beyond the canvas (in a bar) still moves the game's.
  p.WarpTo(10, 10);
  EXPECT_EQ(p.MouseAt({290, 190}), (LogicalPoint{0, 0}));
  EXPECT_EQ(p.MouseAt({700, 200}), (LogicalPoint{410, 10}));
}

TEST(WebPointerTest, AWarpBeforeAnyMotionAnchorsAtTheFirstMotion) {
  PointerFollower p;
  p.WarpTo(320, 360);
  EXPECT_EQ(p.MouseAt({500, 50}), (LogicalPoint{320, 360})) << "the first motion only anchors";
  EXPECT_EQ(p.MouseAt({510, 40}), (LogicalPoint{330, 350}));
}

TEST(WebPointerTest, LeavingThePageOrATouchDropsTheOffset) {
  PointerFollower p;
  p.MouseAt({100, 100});
  p.WarpTo(300, 300);
  p.Left();
  EXPECT_EQ(p.MouseAt({50, 60}), (LogicalPoint{50, 60}));
  p.WarpTo(300, 300);
  EXPECT_EQ(p.TouchAt({-5, 700}), (LogicalPoint{0, 479})) << "under the finger, clamped";
  EXPECT_EQ(p.TouchAt({200, 100}), (LogicalPoint{200, 100}));
  EXPECT_EQ(p.MouseAt({10, 20}), (LogicalPoint{10, 20})) << "a mouse after a touch is absolute";
  p.WarpTo(900, -4);
  EXPECT_EQ(p.game(), (LogicalPoint{639, 0})) << "a warp is clamped into the screen";
}

TEST(WebFingerTest, TheFirstFingerPlaysUntilItLifts) {
  using Step = FingerTracker::Step;
  FingerTracker f;
  EXPECT_EQ(f.Move(1), Step::kNone) << "no finger down";
  EXPECT_EQ(f.End(1), Step::kNone);
  EXPECT_EQ(f.Start(7), Step::kMoveAndPress);
  EXPECT_EQ(f.Start(8), Step::kNone) << "a second finger is ignored";
  EXPECT_EQ(f.Move(8), Step::kNone);
  EXPECT_EQ(f.End(8), Step::kNone);
  EXPECT_EQ(f.Move(7), Step::kMove);
  EXPECT_TRUE(f.active());
  EXPECT_EQ(f.End(7), Step::kRelease);
  EXPECT_FALSE(f.active());
  EXPECT_EQ(f.Start(8), Step::kMoveAndPress) << "the next finger down plays";
}

TEST(WebClockTest, TimeOfDayAndTheCommunicationArea) {
  EXPECT_EQ(SecondsOfDay(3723.5), 3723.5);
  EXPECT_EQ(SecondsOfDay(-1), 0.0);
  EXPECT_EQ(SecondsOfDay(std::nan("")), 0.0);
  EXPECT_LT(SecondsOfDay(86400.4), 86400.0) << "a leap second stays in the day";
  EXPECT_TRUE(IsCommunicationAreaHex("09000000000000000000000000000000"));
  EXPECT_TRUE(IsCommunicationAreaHex("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(IsCommunicationAreaHex("0900000000000000000000000000000"));  // 31
  EXPECT_FALSE(IsCommunicationAreaHex("09000000000000000000000000000000a"));
  EXPECT_FALSE(IsCommunicationAreaHex("0900000000000000000000000000000A"));
  EXPECT_FALSE(IsCommunicationAreaHex("09000000000000000000000000000&x="));
  EXPECT_FALSE(IsCommunicationAreaHex(""));
}

}  // namespace
}  // namespace zp::web
