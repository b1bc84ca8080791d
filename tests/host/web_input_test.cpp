// The web host's input rules, natively: page points on the logical screen, one finger at a time,
// the clock and the communication area (keys: keys_test.cpp; the pointer: pointer_map_test.cpp).
#include "host/web/web_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zp::web {
namespace {

// Checks the small rules between page events and the program: mapping a page point to a 640 by 480
// screen, following one finger, limiting the time of day, accepting a hex string, and predicting a
// blink. The point, time and string checks are plain functions of their arguments. The finger and
// blink trackers carry state from call to call, so the order of calls in their tests is part of
// what is tested. Blink times are passed in as microseconds, and a prediction holds for one exact
// moment.
TEST(WebPointTest, PagePointsLandOnTheLogicalPixelUnderThem) {
  struct Case {
    double x, y;
    CanvasBox box;
    int lx, ly;
  };
  const CanvasBox one{0, 0, 640, 480};
  const CanvasBox twice{100, 20, 1280, 960};  // letterboxed, two page pixels a logical one
  const CanvasBox odd{3.5, 0, 1000, 750};     // a scale that is no whole number
  // Each case takes the middle of the page pixel, scales it and rounds down. For 503 in the odd
  // box: (503.5 - 3.5) * 640 / 1000 = 320, where 503 itself would give 319. For 99 in the doubled
  // box: (99.5 - 100) / 2 = -0.25, which must become -1; cutting off the fraction would give 0, a
  // point on the screen.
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
    EXPECT_EQ(UnclampedLogical(c.x, c.y, c.box), (Point{c.lx, c.ly}));
  }
  EXPECT_EQ(UnclampedLogical(5, 5, CanvasBox{0, 0, 0, 480}), (Point{0, 0})) << "no size";
  // Converting a double that is out of int's range, or NaN, is undefined in C++, so such values
  // have to be bounded or replaced before the conversion.
  const double inf = std::numeric_limits<double>::infinity();
  const Point far = UnclampedLogical(inf, -1e300, one);
  EXPECT_LE(std::abs(far.x), 1 << 20);
  EXPECT_LE(std::abs(far.y), 1 << 20);
  EXPECT_EQ(UnclampedLogical(std::nan(""), 5, one).x, 0);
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
  // Finger 8 was ignored while 7 was down; it plays now because it starts anew after the release.
  EXPECT_EQ(f.Start(8), Step::kMoveAndPress) << "the next finger down plays";
}

TEST(WebClockTest, TimeOfDayAndTheCommunicationArea) {
  EXPECT_EQ(SecondsOfDay(3723.5), 3723.5);
  EXPECT_EQ(SecondsOfDay(-1), 0.0);
  EXPECT_EQ(SecondsOfDay(std::nan("")), 0.0);
  // The result stays strictly below 86400, the number of seconds in a day.
  EXPECT_LT(SecondsOfDay(86400.4), 86400.0) << "a leap second stays in the day";
  // Accepted is exactly 32 hex digits with lower-case letters; the refused strings below break the
  // length, the case or the digits.
  EXPECT_TRUE(IsCommunicationAreaHex("09000000000000000000000000000000"));
  EXPECT_TRUE(IsCommunicationAreaHex("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(IsCommunicationAreaHex("0900000000000000000000000000000"));  // 31
  EXPECT_FALSE(IsCommunicationAreaHex("09000000000000000000000000000000a"));
  EXPECT_FALSE(IsCommunicationAreaHex("0900000000000000000000000000000A"));
  EXPECT_FALSE(IsCommunicationAreaHex("09000000000000000000000000000&x="));
  EXPECT_FALSE(IsCommunicationAreaHex(""));
}

// A blinking row band and the blink's half period, as the title flips them.
constexpr Rect kBand{0, 64, 719, 79};
constexpr uint64_t kHalf = 228'571;

TEST(WebBlinkTest, TwoFlipsAloneInARowAreBothPhasesAndTheNextComesOnePeriodLater) {
  BlinkBands b;
  // Flipped returns the phase the band now shows: 0 for the first of a pair, 1 for the second,
  // then 0 again. The pair's distance, here 4 - 3 half periods, becomes the period, and Continues
  // is true just for the last flip's time plus that period.
  EXPECT_EQ(b.Flipped(kBand, 3 * kHalf), 0);
  EXPECT_FALSE(b.Continues(4 * kHalf)) << "one phase known only";
  EXPECT_EQ(b.Flipped(kBand, 4 * kHalf), 1);
  EXPECT_EQ(b.period_us(), kHalf);
  EXPECT_TRUE(b.Continues(5 * kHalf));
  EXPECT_EQ(b.NextPhase(), 0) << "the flip after puts the first band again";
  EXPECT_FALSE(b.Continues(6 * kHalf)) << "not the flip after the last one";
  EXPECT_FALSE(b.Continues(5 * kHalf - 1));
  EXPECT_EQ(b.Flipped(kBand, 5 * kHalf), 0) << "a third flip keeps the phases";
  EXPECT_TRUE(b.Continues(6 * kHalf));
  EXPECT_EQ(b.NextPhase(), 1);
  b.Forget();
  EXPECT_FALSE(b.Continues(6 * kHalf)) << "another picture: nothing known";
  EXPECT_EQ(b.Flipped(kBand, 6 * kHalf), 0) << "learnt again from a new pair";
}

TEST(WebBlinkTest, AFlipThatDoesNotFollowTheOneBeforeStartsANewPair) {
  struct Case {
    const char* what;
    Rect second_area;
    uint64_t second_us;
    uint64_t third_us;  // 0: no third flip
  };
  const Case cases[] = {
      {"another rectangle", Rect{0, 80, 719, 95}, 2 * kHalf, 0},
      {"the same moment again", kBand, kHalf, 0},
      {"an earlier moment", kBand, kHalf - 1, 0},
      {"a third flip at another distance", kBand, 2 * kHalf, 3 * kHalf + 1},
      {"a third flip one flip late", kBand, 2 * kHalf, 4 * kHalf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlinkBands b;
    b.Flipped(kBand, kHalf);
    // The last flip is the one that started the new pair, so the checks below count from it.
    const uint64_t last = c.third_us != 0 ? c.third_us : c.second_us;
    const int second = b.Flipped(c.second_area, c.second_us);
    if (c.third_us == 0) {
      EXPECT_EQ(second, 0);
    } else {
      EXPECT_EQ(second, 1);
      EXPECT_EQ(b.Flipped(kBand, c.third_us), 0);
    }
    const uint64_t before = c.third_us != 0 ? c.second_us : kHalf;
    EXPECT_FALSE(b.Continues(last + kHalf)) << "one phase known only";
    // The distance between the last two flips must not have been taken as a period either: for the
    // late flip that is 4 - 2 half periods, so 6 is tried. When time did not advance, 1 is used,
    // since the unsigned difference would be zero or wrap around.
    EXPECT_FALSE(b.Continues(last + (last > before ? last - before : 1))) << "nor any period";
  }
}

}  // namespace
}  // namespace zp::web
