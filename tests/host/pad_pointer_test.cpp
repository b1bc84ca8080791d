// The pointer without a mouse: stick deflections and time to motion, d-pad steps and repeats,
// buttons to button changes, several pads, the keyboard's keys, and a pad at rest.
#include "hostkit/pad_pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zp::pad {
namespace {

// Drives PadPointer with made-up pad states and made-up times in microseconds, so no test waits
// for a real clock. Update takes a new pad state and Advance only the passing of time; both are
// told where the pointer is and answer with an optional new place. The caller owns the position,
// so a test that follows a movement has to feed each returned place into the next call. NextUs
// tells when the next Advance is wanted, or kNoDeadline. The functions around the class, such as
// SpeedFor, StepFrom and Combine, are checked by themselves.
State Stick(double x, double y) {
  State s;
  s.x = x;
  s.y = y;
  return s;
}
State Holding(std::initializer_list<Button> buttons) {
  State s;
  for (const Button b : buttons) s.Set(b, true);
  return s;
}

// Plays a stick held at (x, y) from `from` for `span_us`, ticking every `tick_us`; returns
// where the pointer ends.
Point Hold(PadPointer& pad, Point from, double x, double y, uint64_t start_us, uint64_t span_us,
           uint64_t tick_us) {
  Point at = from;
  // The first Update only starts the clock for this deflection. An empty result means the pointer
  // stays, so `at` is kept.
  if (auto m = pad.Update(start_us, Stick(x, y), at).moved) at = *m;
  for (uint64_t t = start_us + tick_us; t <= start_us + span_us; t += tick_us)
    if (auto m = pad.Advance(t, at).moved) at = *m;
  // Covers what is left after the last whole tick: a span of 100 with ticks of 30 leaves the loop
  // at 90. If the loop ended exactly on the span, no time has passed and nothing is added.
  if (auto m = pad.Advance(start_us + span_us, at).moved) at = *m;
  return at;
}

// The speed is the full speed times the square of the deflection's share beyond the dead zone. For
// 0.6 with a dead zone of 20 percent that is (0.6 - 0.2) / (1 - 0.2) = 0.5, squared 0.25, so 200
// of 800 pixels a second.
TEST(PadSpeed, GrowsWithTheDeflectionBeyondTheDeadZone) {
  struct Case {
    double magnitude;
    int dead_zone, speed;
    double expected;  // pixels a second
  };
  // Out-of-range input is limited, not refused: a magnitude of 1.7 counts as 1, and a negative one
  // or NaN gives 0. Speeds are held between kMinSpeed and kMaxSpeed. A dead zone of 95 acts as 90,
  // since (0.95 - 0.9) / 0.1 is 0.5 and gives 200; one of -5 acts as 0.
  const Case cases[] = {
      {0.0, 20, 800, 0},           {0.19, 20, 800, 0},   {0.2, 20, 800, 0},
      {0.6, 20, 800, 200},         {1.0, 20, 800, 800},  {1.7, 20, 800, 800},
      {-0.5, 20, 800, 0},          {NAN, 20, 800, 0},    {0.5, 0, 800, 200},
      {1.0, 0, 2000, 2000},        {0.55, 10, 400, 100}, {1.0, 20, 50, kMinSpeed},
      {1.0, 20, 99999, kMaxSpeed}, {0.95, 95, 800, 200}, {0.95, -5, 800, 800 * 0.95 * 0.95},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SpeedFor(c.magnitude, {c.speed, c.dead_zone}), c.expected, 1e-9)
        << "magnitude " << c.magnitude << " dead zone " << c.dead_zone << " speed " << c.speed;
  }
}

TEST(PadStick, DeflectionsAndTimeGiveTheMotion) {
  struct Case {
    double x, y;
    uint64_t span_us;
    Point from, to;
  };
  // These rows rely on the default settings, 800 pixels a second and a dead zone of 20. On the
  // diagonal the magnitude is 1, so each axis gets 565.7 pixels a second, and half a second makes
  // 282.8, of which the whole 282 pixels show. The dead zone applies to the magnitude and not to
  // each axis: 0.1 and 0.1 make 0.14, still inside.
  const Case cases[] = {
      {1, 0, 500'000, {0, 100}, {400, 100}},      // full right: 800 px/s
      {0, 1, 250'000, {10, 0}, {10, 200}},        // full down
      {-1, 0, 500'000, {639, 5}, {239, 5}},       // full left
      {0, -1, 100'000, {3, 400}, {3, 320}},       // full up
      {0.6, 0, 1'000'000, {0, 0}, {200, 0}},      // half way beyond the dead zone: a quarter
      {0.1, 0.1, 1'000'000, {50, 60}, {50, 60}},  // inside the dead zone: nothing
      {std::sqrt(0.5), std::sqrt(0.5), 500'000, {0, 0}, {282, 282}},  // diagonal, 565.7 px/s
      {1, 0, 2'000'000, {0, 0}, {639, 0}},                            // stops at the screen's edge
      {-1, -1, 2'000'000, {300, 300}, {0, 0}},                        // both edges
      {5, 0, 500'000, {0, 0}, {400, 0}},    // beyond full deflection: full
      {NAN, 1, 250'000, {0, 0}, {0, 200}},  // a broken axis counts as centred
  };
  for (const Case& c : cases) {
    PadPointer pad;
    // Starting at one second instead of 0 also shows that the time before the first Update does
    // not count as motion.
    EXPECT_EQ(Hold(pad, c.from, c.x, c.y, 1'000'000, c.span_us, kGlideTickUs), c.to)
        << "stick " << c.x << "," << c.y << " for " << c.span_us << " us";
  }
}

// Guards the part of a pixel left over between ticks. At 100 pixels a second a tick of 3,000
// microseconds is worth 0.3 pixels; if each tick dropped its fraction, the pointer would never
// move.
TEST(PadStick, TheMotionOverATimeIsTheSameHoweverItIsTicked) {
  // A fixed seed, so a failing round comes back on the next run.
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> axis(-1.0, 1.0);
  // No tick is longer than kMaxStepUs, because time beyond that is cut from a step and the two
  // pointers would then rightly differ.
  std::uniform_int_distribution<uint64_t> tick(1, kMaxStepUs);
  for (int round = 0; round < 300; ++round) {
    const double x = axis(rng), y = axis(rng);
    const Settings s{static_cast<int>(100 + rng() % 1500), static_cast<int>(rng() % 60)};
    const uint64_t span = 200'000 + rng() % 200'000;
    const Point from{320, 240};
    // The reference: the speed the curve gives, along the stick's direction, for the span.
    const double m = std::hypot(x, y);
    const double v = SpeedFor(m, s);
    // The speed is split along the stick's direction, x / m and y / m. A centred stick has no
    // direction, and the test for m > 0 avoids dividing zero by zero.
    const double ref_x = m > 0 ? from.x + v * x / m * static_cast<double>(span) / 1e6 : from.x;
    const double ref_y = m > 0 ? from.y + v * y / m * static_cast<double>(span) / 1e6 : from.y;
    PadPointer fine(s), coarse(s);
    const Point a = Hold(fine, from, x, y, 0, span, 1 + rng() % 3000);
    // Ticks of random length.
    Point b = from;
    coarse.Update(0, Stick(x, y), b);
    for (uint64_t t = 0; t < span;) {
      // The last tick is shortened to end exactly on the span, so both pointers have seen the same
      // time.
      t = std::min(span, t + tick(rng));
      if (auto moved = coarse.Advance(t, b).moved) b = *moved;
    }
    // The two ways of ticking must agree to the pixel. The reference below is a fraction while the
    // pointer is whole, so it gets one pixel of tolerance, and it is clamped because a fast round
    // can reach the screen's edge.
    ASSERT_EQ(a, b) << "stick " << x << "," << y << " speed " << s.speed << " dz " << s.dead_zone;
    EXPECT_NEAR(a.x, std::clamp(ref_x, 0.0, 639.0), 1.0);
    EXPECT_NEAR(a.y, std::clamp(ref_y, 0.0, 479.0), 1.0);
  }
}

TEST(PadStick, AStallMovesNoFurtherThanItsLongestStep) {
  PadPointer pad;
  Point at{0, 0};
  pad.Update(0, Stick(1, 0), at);
  const auto out = pad.Advance(10'000'000, at);  // ten seconds without a look
  ASSERT_TRUE(out.moved);
  // Only kMaxStepUs of the ten seconds counts, at the full default speed. The integer division
  // drops the fraction, as the pointer does.
  EXPECT_EQ(out.moved->x, 800 * static_cast<int>(kMaxStepUs) / 1'000'000);
}

TEST(PadDpad, StepsOntoTheNextMultipleOfEight) {
  struct Case {
    int at, direction, to;
  };
  // From off the grid a step goes to the nearest multiple in its direction, 13 to 16 or back to 8;
  // from a multiple it goes a full eight. Below zero it must round down and not towards zero, so
  // -3 goes left to -8 and right to 0. StepFrom knows no screen edge, and direction 0 leaves even
  // an uneven 100 alone.
  const Case cases[] = {
      {13, 1, 16},   {16, 1, 24}, {0, 1, 8},  {7, 1, 8},   {13, -1, 8},
      {8, -1, 0},    {9, -1, 8},  {1, -1, 0}, {0, -1, -8}, {-3, -1, -8},
      {-8, -1, -16}, {-3, 1, 0},  {-8, 1, 0}, {-9, 1, -8}, {100, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepFrom(c.at, c.direction), c.to) << c.at << " by " << c.direction;
}

TEST(PadDpad, PressesStepOnceAndStayInsideTheScreen) {
  struct Case {
    Button button;
    Point from;
    std::optional<Point> to;
  };
  // The step is taken first and then held to the screen: 472 down would be 480 and becomes 479. A
  // press against the edge reports no move at all, not a move to the same place.
  const Case cases[] = {
      {Button::kRight, {13, 100}, Point{16, 100}}, {Button::kLeft, {13, 100}, Point{8, 100}},
      {Button::kDown, {50, 472}, Point{50, 479}},  {Button::kUp, {50, 5}, Point{50, 0}},
      {Button::kLeft, {0, 40}, std::nullopt},      {Button::kRight, {639, 40}, std::nullopt},
      {Button::kUp, {0, 0}, std::nullopt},         {Button::kRight, {632, 40}, Point{639, 40}},
  };
  for (const Case& c : cases) {
    PadPointer pad;
    const Output out = pad.Update(1000, Holding({c.button}), c.from);
    EXPECT_EQ(out.moved, c.to) << static_cast<int>(c.button) << " from " << c.from.x << ","
                               << c.from.y;
    EXPECT_TRUE(out.events.empty());
  }
  // Both directions of an axis held cancel out; a diagonal steps both axes.
  PadPointer both;
  EXPECT_FALSE(both.Update(0, Holding({Button::kLeft, Button::kRight}), {20, 20}).moved);
  PadPointer diagonal;
  // Both axes land on the grid in one step: from 20, right goes to 24 and up to 16.
  EXPECT_EQ(diagonal.Update(0, Holding({Button::kUp, Button::kRight}), {20, 20}).moved,
            (Point{24, 16}));
}

// The moments of the steps of a direction held from 0: the press, then the repeats.
std::vector<uint64_t> ReferenceSteps(uint64_t until_us) {
  // The press itself is the step at 0, and the first repeat waits kRepeatDelayUs.
  std::vector<uint64_t> steps{0};
  uint64_t t = kRepeatDelayUs, interval = kFirstRepeatUs;
  while (t <= until_us) {
    steps.push_back(t);
    t += interval;
    // Each gap is four fifths of the one before, down to kFastestRepeatUs. It shrinks after it has
    // been used, so the first gap is the full kFirstRepeatUs. The integer division matters, as the
    // moments are compared to the microsecond.
    interval = std::max<uint64_t>(kFastestRepeatUs, interval * 4 / 5);
  }
  return steps;
}

TEST(PadDpad, AHeldDirectionRepeatsFasterTheLongerItIsHeld) {
  PadPointer pad;
  Point at{0, 0};
  if (auto m = pad.Update(0, Holding({Button::kRight}), at).moved) at = *m;
  std::vector<uint64_t> stepped{0};
  for (uint64_t t = 1000; t <= 1'500'000; t += 1000) {
    if (auto m = pad.Advance(t, at).moved) {
      // Holds because the pointer starts at 0 and so stays on multiples of eight. The hold must
      // also end before the right edge, where steps would stop being reported.
      EXPECT_EQ(m->x, at.x + kStepPixels) << "at " << t;
      at = *m;
      stepped.push_back(t);
    }
  }
  // Looked at every millisecond, each step shows at the first look at or after its moment.
  std::vector<uint64_t> expected = ReferenceSteps(1'500'000);
  // Rounds up to the next whole millisecond: 1,234 becomes 2,000, and 2,000 stays 2,000.
  for (uint64_t& t : expected) t = (t + 999) / 1000 * 1000;
  EXPECT_EQ(stepped, expected);
  // The wake-up the host is asked for is the next repeat.
  const std::vector<uint64_t> more = ReferenceSteps(3'000'000);
  // The number of steps so far is the index of the next one, which is why the longer reference is
  // needed. NextUs gives the exact moment, not the rounded one.
  EXPECT_EQ(pad.NextUs(), more[stepped.size()]);
  // Released: no more steps, no wake-ups.
  EXPECT_FALSE(pad.Update(1'500'500, State{}, at).moved);
  EXPECT_FALSE(pad.Advance(5'000'000, at).moved);
  EXPECT_EQ(pad.NextUs(), kNoDeadline);
  // Pressed again: a step at once, the repeat delay anew.
  EXPECT_EQ(pad.Update(6'000'000, Holding({Button::kRight}), at).moved, (Point{at.x + 8, 0}));
  // The delay is counted from the new press, and the short gaps reached in the first hold are
  // forgotten.
  EXPECT_EQ(pad.NextUs(), 6'000'000 + kRepeatDelayUs);
}

TEST(PadButtons, EachChangeActsOnce) {
  struct Case {
    State before, after;
    std::vector<InputEvent> events;
    bool fullscreen;
  };
  const InputEvent esc = InputEvent::Key(KeyCode{27, 0x01});
  // Events come from comparing the new state with the one before it. The vectors are compared in
  // order, so going from A to B must release button 0 before it presses button 1. Back yields no
  // input event, only the fullscreen flag.
  const Case cases[] = {
      {{}, Holding({Button::kA}), {InputEvent::Button(0, true)}, false},
      {Holding({Button::kA}), {}, {InputEvent::Button(0, false)}, false},
      {{}, Holding({Button::kB}), {InputEvent::Button(1, true)}, false},
      {Holding({Button::kB}), {}, {InputEvent::Button(1, false)}, false},
      {Holding({Button::kA}), Holding({Button::kA}), {}, false},  // held: nothing new
      {{},
       Holding({Button::kA, Button::kB}),
       {InputEvent::Button(0, true), InputEvent::Button(1, true)},
       false},
      {Holding({Button::kA}),
       Holding({Button::kB}),
       {InputEvent::Button(0, false), InputEvent::Button(1, true)},
       false},
      {{}, Holding({Button::kStart}), {esc}, false},
      {Holding({Button::kStart}), {}, {}, false},  // Esc on the press only
      {{}, Holding({Button::kBack}), {}, true},
      {Holding({Button::kBack}), {}, {}, false},
      {{}, Holding({Button::kStart, Button::kBack}), {esc}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    PadPointer pad;
    // Brings the pad into the earlier state; its output is ignored, because only the second Update
    // is under test.
    pad.Update(0, c.before, {100, 100});
    const Output out = pad.Update(10, c.after, {100, 100});
    EXPECT_EQ(out.events, c.events) << "case " << i;
    EXPECT_EQ(out.toggle_fullscreen, c.fullscreen) << "case " << i;
    EXPECT_FALSE(out.moved) << "case " << i;
  }
}

TEST(PadRest, APadAtRestGivesNothingAndAsksForNoWakeUp) {
  // The second stick has a magnitude of about 0.18, under the dead zone of 0.2, and the third lies
  // exactly on its border, which still counts as rest.
  const State rests[] = {State{}, Stick(0.15, -0.1), Stick(0.0, 0.2)};
  for (const State& rest : rests) {
    PadPointer pad;
    EXPECT_TRUE(pad.Update(0, rest, {10, 10}).empty());
    EXPECT_EQ(pad.NextUs(), kNoDeadline);
    EXPECT_TRUE(pad.Advance(60'000'000, {10, 10}).empty());
    EXPECT_TRUE(pad.Update(70'000'000, rest, {10, 10}).empty());
    EXPECT_EQ(pad.NextUs(), kNoDeadline);
  }
  // A stick let go after a glide stops asking for ticks.
  PadPointer pad;
  pad.Update(0, Stick(1, 0), {0, 0});
  // A deflected stick wants its next look one glide tick after the Update at 0.
  EXPECT_EQ(pad.NextUs(), kGlideTickUs);
  // The result is not checked here, since the stick was held until this moment and the last
  // stretch of the glide may still be reported.
  pad.Update(50'000, State{}, {0, 0});
  EXPECT_EQ(pad.NextUs(), kNoDeadline);
  EXPECT_TRUE(pad.Advance(90'000'000, {40, 0}).empty());
}

// The stick is taken whole from the pad that is pushed furthest, while held buttons are gathered
// from all pads. So y is 0.0 from the second pad and not 0.1 from the first, and A and Up are both
// held.
TEST(PadCombine, SeveralPadsDriveTheOnePointer) {
  State a = Stick(0.3, 0.1);
  a.Set(Button::kA, true);
  State b = Stick(-0.9, 0.0);
  b.Set(Button::kUp, true);
  const State both[] = {a, b};
  const State c = Combine(both);
  EXPECT_DOUBLE_EQ(c.x, -0.9);
  EXPECT_DOUBLE_EQ(c.y, 0.0);
  EXPECT_TRUE(c.Held(Button::kA));
  EXPECT_TRUE(c.Held(Button::kUp));
  EXPECT_FALSE(c.Held(Button::kB));
  EXPECT_EQ(Combine({}), State{});
  // The broken stick comes first on purpose: comparisons with NaN are false, so a search that
  // began with it could keep it and lose the 0.5.
  const State broken[] = {Stick(NAN, NAN), Stick(0.5, 0)};
  EXPECT_DOUBLE_EQ(Combine(broken).x, 0.5);
  // The pad holding A detached: the combination without it lets A go.
  PadPointer pad;
  pad.Update(0, c, {100, 100});
  const State left[] = {b};
  // The release follows from comparing states alone, without any notice that a pad has gone. Up is
  // still held by the remaining pad and adds no event.
  EXPECT_EQ(pad.Update(10, Combine(left), {100, 100}).events,
            (std::vector<InputEvent>{InputEvent::Button(0, false)}));
}

TEST(PadAxis, SdlAxesAsFractions) {
  EXPECT_DOUBLE_EQ(AxisFraction(0), 0.0);
  EXPECT_DOUBLE_EQ(AxisFraction(32767), 1.0);
  // The negative side reaches one further than the positive, and -32768 / 32767 would be just
  // below -1, so the result is limited to -1.
  EXPECT_DOUBLE_EQ(AxisFraction(-32768), -1.0);
  EXPECT_DOUBLE_EQ(AxisFraction(16384), 16384.0 / 32767.0);
}

TEST(KeyboardPointer, KeysStandForPadButtonsInEachHostsSpelling) {
  struct Case {
    KeyFrom from;
    const char* name;
    std::optional<Button> button;
  };
  // Space and the Enter keys act as A, so here they press a button instead of giving a character.
  // A name in the other host's spelling, an empty one or one without a pad meaning, such as Escape
  // or Keypad 5, gives no button.
  const Case cases[] = {
      {KeyFrom::kWindow, "Up", Button::kUp},
      {KeyFrom::kPage, "ArrowUp", Button::kUp},
      {KeyFrom::kWindow, "Down", Button::kDown},
      {KeyFrom::kPage, "ArrowDown", Button::kDown},
      {KeyFrom::kWindow, "Left", Button::kLeft},
      {KeyFrom::kPage, "ArrowLeft", Button::kLeft},
      {KeyFrom::kWindow, "Right", Button::kRight},
      {KeyFrom::kPage, "ArrowRight", Button::kRight},
      {KeyFrom::kWindow, "Keypad 8", Button::kUp},
      {KeyFrom::kWindow, "Keypad 2", Button::kDown},
      {KeyFrom::kWindow, "Keypad 4", Button::kLeft},
      {KeyFrom::kWindow, "Keypad 6", Button::kRight},
      {KeyFrom::kWindow, "Space", Button::kA},
      {KeyFrom::kPage, " ", Button::kA},
      {KeyFrom::kWindow, "Return", Button::kA},
      {KeyFrom::kPage, "Enter", Button::kA},
      {KeyFrom::kWindow, "Keypad Enter", Button::kA},
      {KeyFrom::kWindow, "Escape", std::nullopt},
      {KeyFrom::kPage, "Up", std::nullopt},
      {KeyFrom::kWindow, "ArrowUp", std::nullopt},
      {KeyFrom::kWindow, "", std::nullopt},
      {KeyFrom::kPage, "", std::nullopt},
      {KeyFrom::kWindow, "a", std::nullopt},
      {KeyFrom::kWindow, "Keypad 5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyboardButton(c.from, c.name), c.button) << c.name;
}

}  // namespace
}  // namespace zp::pad
