// Distance, RandInt and Shuffle: exact results, one draw per value, the uneven shuffle, check
// points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "game/game.h"
#include "shared/numeric.h"
#include "shared/shared_rig.h"

namespace zp::test {
namespace {

constexpr int64_t kFractionSteps = int64_t{1} << 24;  // RandomFraction gives k / 2^24
constexpr double kLargestFraction = 1.0 - 1.0 / kFractionSteps;

// The smallest generator fraction k / 2^24 for which RandInt over n values lands `offset`
// above lo (so the one just below it lands offset - 1).
double FractionFor(int offset, int n) {
  int64_t k = (offset * kFractionSteps + n - 1) / n;
  return static_cast<double>(k) / kFractionSteps;
}

// --- Distance ---

class DistanceTest : public SharedRig {};

TEST_F(DistanceTest, KnownCases) {
  struct Case {
    int16_t x1, y1, x2, y2, expected;
  };
  const Case cases[] = {
      {5, 5, 5, 5, 0},          {0, 0, 3, 4, 5},           {0, 0, 1, 1, 1},
      {0, 0, 2, 3, 4},          {10, 0, 0, 0, 10},         {0, 0, 10, 0, 10},
      {0, 0, 639, 479, 799},    {0, 0, 1000, 1000, 1414},  {0, 0, 11, 10, 15},
      {0, 0, 11, 11, 16},       {0, 0, 176, 40, 180},      {0, 0, 160, 84, 181},
      {300, 200, 311, 210, 15}, {500, 500, 324, 460, 180},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Distance(c.x1, c.y1, c.x2, c.y2), c.expected)
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
}

// Over every offset the game can meet: the nearest integer, the exact threshold tests the
// callers rely on, and the same value whichever point comes first and whichever the signs.
TEST_F(DistanceTest, NearestIntegerAndExactThresholdsForEveryOffset) {
  const int64_t thresholds[] = {16, 24, 32, 40, 48, 56, 75, 180};
  int failures = 0;
  for (int16_t dx = 0; dx <= 1000 && failures < 10; ++dx) {
    for (int16_t dy = 0; dy <= 1000; ++dy) {
      const int64_t s = int64_t{dx} * dx + int64_t{dy} * dy;
      const int64_t d = Distance(0, 0, dx, dy);
      // d is the integer nearest to sqrt(s) exactly when (d - 1/2)^2 < s < (d + 1/2)^2 (the
      // left side only for d >= 1), that is d(d - 1) < s <= d(d + 1) for whole numbers.
      bool ok = (d == 0 || d * (d - 1) < s) && s <= d * (d + 1);
      for (int64_t t : thresholds)
        ok = ok && (d < t) == (s <= t * (t - 1)) && (d > t) == (s > t * (t + 1));
      const int16_t mx = static_cast<int16_t>(1000 - dx), my = static_cast<int16_t>(1000 - dy);
      ok = ok && Distance(dx, dy, 0, 0) == d && Distance(dx, 0, 0, dy) == d &&
           Distance(0, dy, dx, 0) == d && Distance(1000, 1000, mx, my) == d;
      if (!ok) {
        ADD_FAILURE() << "offset (" << dx << "," << dy << "): Distance " << d << ", sum of squares "
                      << s;
        if (++failures >= 10) break;
      }
    }
  }
}

// --- RandInt ---

class RandIntTest : public SharedRig {
 protected:
  // RandInt(lo, hi) with r as the next fraction; checks that exactly that one value was used.
  int16_t Draw(int16_t lo, int16_t hi, double r) {
    fractions().Queue({r, 0.25});
    int16_t v = RandInt(lo, hi);
    EXPECT_EQ(fractions().queued(), 1u) << "RandInt(" << lo << "," << hi << ") must take one value";
    machine().RandomFraction();  // drop the spare so the next Draw starts clean
    return v;
  }
};

TEST_F(RandIntTest, TitleColourRange) {
  struct Case {
    double r;
    int16_t expected;
  };
  const Case cases[] = {{0.0, 17},
                        {0.5, 20},
                        {kLargestFraction, 22},
                        {FractionFor(1, 6), 18},
                        {FractionFor(1, 6) - 1.0 / kFractionSteps, 17}};
  for (const Case& c : cases) EXPECT_EQ(Draw(17, 22, c.r), c.expected) << "r = " << c.r;
}

TEST_F(RandIntTest, SingleValueRangeStillTakesOneValue) {
  for (int16_t lo : {int16_t{-7}, int16_t{0}, int16_t{24}, int16_t{1000}})
    for (double r : {0.0, 0.5, kLargestFraction}) EXPECT_EQ(Draw(lo, lo, r), lo);
}

TEST_F(RandIntTest, OneValuePerCallInOrder) {
  fractions().Queue({0.0, 0.5, kLargestFraction, 0.2});
  const int16_t seen[] = {RandInt(1, 6), RandInt(1, 6), RandInt(1, 6)};
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 4);
  EXPECT_EQ(seen[2], 6);
  EXPECT_EQ(fractions().queued(), 1u);
  EXPECT_EQ(RandInt(0, 9), 2) << "the fourth call takes the fourth value";
}

// For every range size the game may use: the extremes stay inside lo..hi, and the result is
// lo + floor(n r) exactly, right at the fraction where it steps up.
TEST_F(RandIntTest, ExactAndInsideTheRangeForEverySize) {
  for (int n = 1; n <= 1023; ++n) {
    for (int16_t lo : {int16_t{0}, int16_t{-300}, int16_t{24}}) {
      const int16_t hi = static_cast<int16_t>(lo + n - 1);
      ASSERT_EQ(Draw(lo, hi, kLargestFraction), hi) << "n = " << n << ", lo = " << lo;
      ASSERT_EQ(Draw(lo, hi, 0.0), lo) << "n = " << n << ", lo = " << lo;
    }
    for (int offset : {1, n / 2, n - 1}) {
      if (offset < 1 || offset >= n) continue;
      const double step_up = FractionFor(offset, n);
      ASSERT_EQ(Draw(0, static_cast<int16_t>(n - 1), step_up), offset) << "n = " << n;
      ASSERT_EQ(Draw(0, static_cast<int16_t>(n - 1), step_up - 1.0 / kFractionSteps), offset - 1)
          << "n = " << n;
    }
  }
}

// --- Shuffle ---

using Order = std::array<int16_t, 6>;

class ShuffleTest : public SharedRig {
 protected:
  // Shuffles 1..6 in a(1..6) with the given draws (each 1..6); a(0) and a(7) are guards.
  Order ShuffleWith(const std::array<int, 6>& draws) {
    std::vector<double> draw_fractions;
    for (int d : draws) draw_fractions.push_back(FractionFor(d - 1, 6));
    fractions().Queue(draw_fractions);
    int16_t a[8] = {-1, 1, 2, 3, 4, 5, 6, -1};
    Shuffle(a, 1, 6);
    EXPECT_EQ(fractions().queued(), 0u);
    EXPECT_EQ(a[0], -1);
    EXPECT_EQ(a[7], -1);
    return {a[1], a[2], a[3], a[4], a[5], a[6]};
  }
};

TEST_F(ShuffleTest, OneDrawPerElement) {
  fractions().Queue(std::vector<double>(10, 0.5));
  for (int16_t k = 1; k <= 6; ++k) Colours[k] = k;
  Shuffle(Colours, 1, 6);
  EXPECT_EQ(fractions().queued(), 4u) << "Colours(1..6) takes six values";

  int16_t one[5] = {7, 8, 42, 9, 10};
  Shuffle(one, 2, 2);
  EXPECT_EQ(fractions().queued(), 3u) << "a one-element array takes one value";
  EXPECT_EQ(one[2], 42);
  EXPECT_EQ(one[1], 8);
  EXPECT_EQ(one[3], 9);
}

// Position i = 1, 2, ..., 6 in turn is exchanged with the drawn position j (from all of 1..6).
TEST_F(ShuffleTest, ExchangesEachPositionWithTheDrawnOneInOrder) {
  struct Case {
    std::array<int, 6> draws;
    Order expected;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},  // each with itself
      {{1, 1, 1, 1, 1, 1}, {6, 1, 2, 3, 4, 5}},  // each new one brought to the front
      {{6, 6, 6, 6, 6, 6}, {6, 1, 2, 3, 4, 5}}, {{3, 3, 3, 3, 3, 3}, {3, 1, 6, 2, 4, 5}},
      {{2, 1, 4, 3, 6, 5}, {1, 2, 3, 4, 5, 6}},  // pairs exchanged twice
      {{6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}}, {{2, 3, 1, 5, 6, 4}, {1, 3, 2, 4, 6, 5}},
      {{4, 1, 6, 2, 5, 3}, {2, 1, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShuffleWith(c.draws), c.expected)
        << "draws " << c.draws[0] << c.draws[1] << c.draws[2] << c.draws[3] << c.draws[4]
        << c.draws[5];
  }
}

TEST_F(ShuffleTest, DrawsFromTheArraysOwnBounds) {
  // RandInt(3, 5) for each of positions 3, 4, 5: draws 5, 3, 4.
  fractions().Queue({FractionFor(2, 3), FractionFor(0, 3), FractionFor(1, 3)});
  int16_t a[7] = {-1, -1, -1, 30, 40, 50, -1};
  Shuffle(a, 3, 5);
  const int16_t expected[7] = {-1, -1, -1, 40, 30, 50, -1};
  EXPECT_TRUE(std::equal(a, a + 7, expected)) << a[0] << " " << a[1] << " " << a[2] << " " << a[3]
                                              << " " << a[4] << " " << a[5] << " " << a[6];
}

// All 6^6 equally likely draw sequences, each through the real Shuffle: how often each order
// of 1..6 comes out.
TEST_F(ShuffleTest, OrdersOfAllDrawSequencesAreUneven) {
  std::map<Order, int> count;
  std::array<int, 7> first{};  // first[v]: sequences that leave v in position 1
  for (int code = 0; code < 46656; ++code) {
    std::array<int, 6> draws;
    for (int i = 0, c = code; i < 6; ++i, c /= 6) draws[static_cast<size_t>(i)] = c % 6 + 1;
    const Order order = ShuffleWith(draws);
    Order sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (Order{1, 2, 3, 4, 5, 6})) << "not a reordering, sequence " << code;
    ++count[order];
    ++first[static_cast<size_t>(order[0])];
  }
  ASSERT_EQ(count.size(), 720u) << "every order can come out";
  EXPECT_EQ((count[{6, 1, 2, 3, 4, 5}]), 32);
  EXPECT_EQ((count[{2, 3, 1, 5, 6, 4}]), 159);
  auto by_count = [](const auto& a, const auto& b) { return a.second < b.second; };
  EXPECT_EQ(std::min_element(count.begin(), count.end(), by_count)->second, 32);
  EXPECT_EQ(std::max_element(count.begin(), count.end(), by_count)->second, 159);
  for (int v = 1; v <= 6; ++v) {
    if (v != 2) {
      EXPECT_GT(first[2], first[static_cast<size_t>(v)]) << "first element 2 vs " << v;
    }
    if (v != 6) {
      EXPECT_LT(first[6], first[static_cast<size_t>(v)]) << "first element 6 vs " << v;
    }
  }
}

// --- Check points ---

class NumericCheckPointTest : public SharedRig {};

TEST_F(NumericCheckPointTest, ExpiredTimerAbandonsEachAtEntry) {
  fractions().Queue({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  int16_t a[7] = {0, 1, 2, 3, 4, 5, 6};
  ExpireTimer();
  EXPECT_THROW(Distance(0, 0, 3, 4), Abandoned);
  ExpireTimer();
  EXPECT_THROW(RandInt(1, 6), Abandoned);
  EXPECT_EQ(fractions().queued(), 6u) << "RandInt drew before its check point";
  ExpireTimer();
  EXPECT_THROW(Shuffle(a, 1, 6), Abandoned);
  EXPECT_EQ(fractions().queued(), 6u) << "Shuffle drew before its check point";
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[6], 6);
}

TEST_F(NumericCheckPointTest, CheckPointsPerCall) {
  int16_t a[8] = {0, 1, 2, 3, 4, 5, 6, 0};
  struct Case {
    const char* call;
    void (*run)(int16_t*);
    int expected;
  };
  const Case cases[] = {
      {"Distance", [](int16_t*) { Distance(0, 0, 3, 4); }, 2},
      {"RandInt", [](int16_t*) { RandInt(1, 6); }, 2},
      // entry, both bounds, per element (pass, RandInt's two, draw, exchange), return
      {"Shuffle of 6", [](int16_t* p) { Shuffle(p, 1, 6); }, 4 + 6 * 5},
      {"Shuffle of 1", [](int16_t* p) { Shuffle(p, 4, 4); }, 4 + 5},
  };
  for (const Case& c : cases) {
    fractions().Queue(std::vector<double>(6, 0.5));
    ProbeCheckPoints();
    c.run(a);
    EXPECT_EQ(probedCheckPoints(), c.expected) << c.call;
  }
}

// Cut short after its first exchange, the shuffle leaves just that exchange done.
TEST_F(NumericCheckPointTest, ShuffleCutShortKeepsTheExchangesDone) {
  // Check points: entry, lower bound, upper bound, pass 1, RandInt entry and return, after the
  // draw, after the exchange (8th).
  fractions().Queue({FractionFor(3, 6), 0.5, 0.5});
  int16_t a[7] = {0, 1, 2, 3, 4, 5, 6};
  ProbeCheckPoints(8);
  EXPECT_THROW(Shuffle(a, 1, 6), Abandoned);
  const int16_t expected[7] = {0, 4, 2, 3, 1, 5, 6};
  EXPECT_TRUE(std::equal(a, a + 7, expected)) << a[1] << a[2] << a[3] << a[4] << a[5] << a[6];
  EXPECT_EQ(fractions().queued(), 2u);
}

}  // namespace
}  // namespace zp::test
