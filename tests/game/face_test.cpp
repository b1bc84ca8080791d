// The reward face: its drawing, its wait, and how the flow gets to it and on to the next game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/services.h"
#include "shared/numeric.h"
#include "support/game_rig.h"
#include "support/reference_face.h"

namespace zp::test {
namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

constexpr int kCx = 320, kCy = 240;  // centre of the head and of the smile
constexpr int kPage = kScreenWidth * kScreenHeight;

double FromCentre(int x, int y) { return std::hypot(x - kCx, y - kCy); }

// The face alone, on black.
Pixels ReferenceFacePixels() {
  Display d;
  d.EnterGraphicsMode();
  DrawReferenceFace(d);
  Pixels out;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (d.pixel(x, y) != 0) out.insert({x, y});
  return out;
}

// Visible pixels of rows first_row..479 that differ between two displays.
int Mismatches(const Display& a, const Display& b, int first_row = 0) {
  int n = 0;
  for (int i = first_row * kScreenWidth; i < kPage; ++i) n += a.memory()[i] != b.memory()[i];
  return n;
}

// Rows first_row..479 of `d` against the face drawn on black.
int MismatchesWithFaceOnBlack(const Display& d, int first_row = 0) {
  Display ref;
  ref.EnterGraphicsMode();
  DrawReferenceFace(ref);
  return Mismatches(d, ref, first_row);
}

bool AllBlack(const Display& d) {
  for (int i = 0; i < kPage; ++i)
    if (d.memory()[i] != 0) return false;
  return true;
}

// The cross pointer's 29 white pixels around (x, y) in a composed frame.
bool CrossAt(const Frame& f, int x, int y) {
  for (int i = -7; i <= 7; ++i) {
    if (f.pixels[y * f.width + x + i] != 0xFFFFFFu) return false;
    if (f.pixels[(y + i) * f.width + x] != 0xFFFFFFu) return false;
  }
  return true;
}

// The machine as a drop leaves it: graphics mode, driver reset, the cross installed and
// (when `shown`) the pointer shown once.
void EnterDropState(bool shown) {
  EnterGraphicsMode();
  DefineProgramData();
  ResetPointer();
  if (shown) ShowMouse();
}

// ---------------------------------------------------------------------------------------------
// DrawFace called on its own.

class FaceTest : public GameRig {
 protected:
  enum class FaceEnd { kReturned, kStopped, kTimedOut };

  void SetUp() override {
    GameRig::SetUp();
    EnterDropState(true);
    host().StopAt(kGiveUp);
  }
  // A fresh machine and program state, as at the start of a test.
  void Restart(bool shown) {
    rig_.reset();
    ResetProgramVariables();
    rig_ = std::make_unique<HeadlessRig>();
    EnterDropState(shown);
    host().StopAt(kGiveUp);
  }
  // Far beyond anything a test waits for: a wait that never ends stops here.
  static constexpr double kGiveUp = 1000;
  FaceEnd RunFace() {
    try {
      DrawFace();
      return FaceEnd::kReturned;
    } catch (const ScriptEnded&) {
      return FaceEnd::kStopped;
    } catch (const TimeOutSignal&) {
      return FaceEnd::kTimedOut;
    }
  }
};

TEST_F(FaceTest, DrawsItsPrimitivesOverWhatTheScreenHolds) {
  // On black, and over a pattern of every colour but white: only the face's pixels change.
  for (bool patterned : {false, true}) {
    SCOPED_TRACE(patterned ? "over a pattern" : "on black");
    Restart(true);
    Display ref;
    ref.EnterGraphicsMode();
    if (patterned) {
      for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
          const auto c = static_cast<uint8_t>((x / 8 + y / 8) % 15);
          display().memory()[y * kScreenWidth + x] = c;
          ref.memory()[y * kScreenWidth + x] = c;
        }
      display().touch();
    }
    DrawReferenceFace(ref);
    host().At(1).Esc();
    ASSERT_EQ(RunFace(), FaceEnd::kReturned);
    EXPECT_EQ(Mismatches(display(), ref), 0);
  }
}

TEST_F(FaceTest, FaceIsWhiteOutlinesWithALowerHalfSmile) {
  host().At(1).Esc();
  ASSERT_EQ(RunFace(), FaceEnd::kReturned);
  const Display& d = display();

  Pixels lit;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (d.pixel(x, y) != 0) {
        lit.insert({x, y});
        EXPECT_EQ(d.pixel(x, y), 15) << x << "," << y;
        EXPECT_LE(FromCentre(x, y), 75.5) << "nothing outside the head: " << x << "," << y;
      }
  ASSERT_FALSE(lit.empty());
  auto on = [&](int x, int y) { return lit.count({x, y}) == 1; };

  // Two adjacent rings of radius 75 and 74.
  for (auto [x, y, expected] : std::vector<std::tuple<int, int, bool>>{{395, 240, true},
                                                                       {394, 240, true},
                                                                       {393, 240, false},
                                                                       {396, 240, false},
                                                                       {245, 240, true},
                                                                       {246, 240, true},
                                                                       {320, 165, true},
                                                                       {320, 166, true},
                                                                       {320, 315, true},
                                                                       {320, 314, true},
                                                                       {320, 313, false},
                                                                       {320, 164, false}})
    EXPECT_EQ(on(x, y), expected) << "head " << x << "," << y;

  // Eyes: rings of radius 12 and 11, hollow.
  for (int ex : {287, 353}) {
    for (int dx : {-12, -11, 11, 12}) EXPECT_TRUE(on(ex + dx, 215)) << ex << "+" << dx;
    for (int dy : {-12, -11, 11, 12}) EXPECT_TRUE(on(ex, 215 + dy)) << ex << " dy " << dy;
    for (int dx : {-10, 0, 10}) EXPECT_FALSE(on(ex + dx, 215)) << ex << "+" << dx;
  }

  // Nose: two triangles, their bases full rows, their inside empty.
  for (int x = 308; x <= 332; ++x) EXPECT_TRUE(on(x, 265)) << x;
  for (int x = 309; x <= 331; ++x) EXPECT_TRUE(on(x, 264)) << x;
  for (auto [x, y] : {Pixel{320, 240}, Pixel{320, 241}, Pixel{332, 265}, Pixel{331, 264},
                      Pixel{308, 265}, Pixel{309, 264}})
    EXPECT_TRUE(on(x, y)) << "nose corner " << x << "," << y;
  for (int y = 245; y <= 262; ++y) EXPECT_FALSE(on(320, y)) << "inside the nose " << y;
  EXPECT_FALSE(on(320, 239));

  // Smile: exactly the pixels of full circles of radius 56 and 55 from row 240 down.
  Display circles;
  circles.EnterGraphicsMode();
  circles.DrawCircle(320, 240, 56);
  circles.DrawCircle(320, 240, 55);
  Pixels lower_halves, smile;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if (circles.pixel(x, y) != 0 && y >= 240) lower_halves.insert({x, y});
      const double r = FromCentre(x, y);
      if (on(x, y) && r > 54.2 && r < 57) smile.insert({x, y});  // the eyes end at 53.9
    }
  EXPECT_EQ(smile, lower_halves);
  for (auto [x, y] : smile) EXPECT_GE(y, 240) << "a smile, not a frown: " << x;
  for (auto [x, y] : {Pixel{264, 240}, Pixel{265, 240}, Pixel{375, 240}, Pixel{376, 240},
                      Pixel{320, 296}, Pixel{320, 295}})
    EXPECT_TRUE(on(x, y)) << "smile " << x << "," << y;

  // Nothing is filled.
  for (auto [x, y] : {Pixel{320, 200}, Pixel{300, 280}, Pixel{340, 285}, Pixel{320, 305},
                      Pixel{287, 215}, Pixel{353, 215}, Pixel{320, 255}, Pixel{260, 200}})
    EXPECT_FALSE(on(x, y)) << x << "," << y;
}

TEST_F(FaceTest, PointerIsPutBelowTheFaceAndShown) {
  // Shown twice: visible afterwards even when it was hidden on entry.
  for (bool shown_before : {true, false}) {
    SCOPED_TRACE(shown_before ? "shown on entry" : "hidden on entry");
    Restart(shown_before);
    host().StopAt(1);
    ASSERT_EQ(RunFace(), FaceEnd::kStopped);
    EXPECT_EQ(mouse().x(), 320);
    EXPECT_EQ(mouse().y(), 360);
    int wx = 0, wy = 0;
    ASSERT_TRUE(host().warped(wx, wy)) << "the host is asked to move its pointer";
    EXPECT_EQ(wx, 320);
    EXPECT_EQ(wy, 360);
    EXPECT_EQ(MouseX, 320);
    EXPECT_EQ(MouseY, 360);
    EXPECT_EQ(mouse().visibility(), 0);
    EXPECT_TRUE(machine().timerArmed());
    EXPECT_TRUE(CrossAt(machine().Compose(), 320, 360));
    EXPECT_EQ(MismatchesWithFaceOnBlack(display()), 0);

    HideMouse();  // one hide after the two shows hides it
    EXPECT_FALSE(mouse().visible());
    EXPECT_EQ(machine().Compose().pixels[360 * kScreenWidth + 313], 0u);
  }
}

struct ReachCase {
  int dx, dy;
  bool reached;  // Distance(pointer, centre) < 75
};

class FaceReachTest : public FaceTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(FaceReachTest, OnlyAMoveToADistanceBelow75ReachesTheFace) {
  const ReachCase c = GetParam();
  const int x = kCx + c.dx, y = kCy + c.dy;
  host().At(30).Move(x, y);
  const FaceEnd end = RunFace();
  EXPECT_EQ(MouseX, x);
  EXPECT_EQ(MouseY, y);
  if (c.reached) {
    ASSERT_EQ(end, FaceEnd::kReturned);
    EXPECT_NEAR(host().nowSeconds(), 30.0, 1e-6);
    EXPECT_TRUE(AllBlack(display())) << "the screen is cleared";
    EXPECT_EQ(mouse().visibility(), -1) << "the pointer is hidden";
    EXPECT_FALSE(machine().timerArmed());
    EXPECT_EQ(QuitFlag, 0);
  } else {
    // Another wait pass, armed afresh by the move: it times out 60 s after it, not after 0.
    ASSERT_EQ(end, FaceEnd::kTimedOut);
    EXPECT_NEAR(host().nowSeconds(), 90.0, 0.1);
    EXPECT_EQ(MismatchesWithFaceOnBlack(display()), 0) << "the face stays";
    EXPECT_TRUE(mouse().visible());
  }
}

INSTANTIATE_TEST_SUITE_P(FaceOffsets, FaceReachTest,
                         ::testing::Values(ReachCase{74, 7, true},     // 74.33
                                           ReachCase{73, 15, false},   // 74.53
                                           ReachCase{-74, -7, true},   // left of and above
                                           ReachCase{7, 74, true},     // 74.33, below
                                           ReachCase{0, -74, true},    // top ring
                                           ReachCase{0, 75, false},    // bottom ring
                                           ReachCase{75, 0, false},    // right ring
                                           ReachCase{52, 53, true},    // 74.25
                                           ReachCase{53, 53, false},   // 74.95
                                           ReachCase{0, 100, false}),  // still below the face
                         [](const auto& info) {
                           const ReachCase& c = info.param;
                           auto part = [](int v) {
                             return (v < 0 ? "m" : "") + std::to_string(std::abs(v));
                           };
                           return "dx" + part(c.dx) + "_dy" + part(c.dy);
                         });

TEST_F(FaceTest, SeveralMovesOutsideThenOneInto) {
  host().At(1).Move(320, 420).At(2).Move(393, 255).At(3).Move(200, 240).At(4).Move(394, 247);
  ASSERT_EQ(RunFace(), FaceEnd::kReturned);
  EXPECT_NEAR(host().nowSeconds(), 4.0, 1e-6);
  EXPECT_TRUE(AllBlack(display()));
}

TEST_F(FaceTest, EscQuitsWithTheFaceOnScreen) {
  host().At(1).Key('x').Key(0, 0x48).Key(13, 0x1C);  // other keys are read and ignored
  host().At(2).Esc();
  ASSERT_EQ(RunFace(), FaceEnd::kReturned);
  EXPECT_NEAR(host().nowSeconds(), 2.0, 1e-6);
  EXPECT_EQ(QuitFlag, 1);
  EXPECT_EQ(MismatchesWithFaceOnBlack(display()), 0) << "the screen is not cleared";
  EXPECT_TRUE(mouse().visible());
  EXPECT_TRUE(machine().timerArmed()) << "the Esc exit leaves the timer armed";
  EXPECT_TRUE(machine().keyboard().empty());
}

TEST_F(FaceTest, ClicksDoNothingAndStayCountedByTheDriver) {
  host().At(1).Click(0).Click(1).Click(0);
  host().At(2).Move(320, 420).At(3).Click(0);
  host().At(4).Esc();
  ASSERT_EQ(RunFace(), FaceEnd::kReturned);
  EXPECT_NEAR(host().nowSeconds(), 4.0, 1e-6) << "only Esc ended it";
  EXPECT_EQ(MismatchesWithFaceOnBlack(display()), 0);
  EXPECT_EQ(ButtonPresses(), 4) << "the presses were never read";
  EXPECT_EQ(ButtonPresses(), 0);
}

TEST_F(FaceTest, SixtySecondsWithoutMovementAbandonIt) {
  // Clicks and keys are no movement.
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "clicks and keys at 30 s" : "nothing at all");
    Restart(true);
    if (busy) host().At(30).Click(0).Key('a').Click(1);
    ASSERT_EQ(RunFace(), FaceEnd::kTimedOut);
    EXPECT_NEAR(host().nowSeconds(), 60.0, 0.1);
    EXPECT_FALSE(machine().timerArmed());
    EXPECT_EQ(MismatchesWithFaceOnBlack(display()), 0) << "abandoned: no further step ran";
    EXPECT_TRUE(mouse().visible());
  }
}

TEST_F(FaceTest, NothingIsDrawnBeforeThePointerIsHidden) {
  // An expiry already due on entry is handled at the hide's check point, before any drawing.
  ArmTimer(60, TimeOut);
  host().Advance(61);
  EXPECT_EQ(RunFace(), FaceEnd::kTimedOut);
  EXPECT_TRUE(AllBlack(display()));
}

TEST_F(FaceTest, AMoveBeforeSixtySecondsStartsAFullCountAgain) {
  host().At(59).Move(320, 420);
  host().StopAt(118);
  EXPECT_EQ(RunFace(), FaceEnd::kStopped);
  EXPECT_TRUE(machine().timerArmed());
}

// ---------------------------------------------------------------------------------------------
// The face within the flow: after the sixth drop, on to the next game.

// Centres of the six pieces, index 1..6.
struct Layout {
  int16_t x[7], y[7];
};

// Two layouts that pass every least separation. In the second, piece 1 lies inside the face.
constexpr Layout kFirst = {{0, 496, 296, 96, 496, 296, 96}, {0, 232, 232, 232, 400, 400, 400}};
constexpr Layout kSecond = {{0, 320, 496, 96, 496, 296, 96}, {0, 232, 232, 232, 400, 400, 400}};

// A pointer position that drops piece k: rounded down to 8, it is within the hole's tolerance.
constexpr Pixel kDropAt[7] = {{}, {32, 80}, {96, 80}, {184, 80}, {288, 80}, {408, 80}, {552, 80}};

// The fraction that makes RandInt(lo, hi) give v.
double FractionFor(int lo, int hi, int v) { return (v - lo + 0.5) / (hi - lo + 1); }

void AddGame(std::vector<double>& f, const Layout& l, double shuffle_fraction) {
  for (int i = 0; i < 6; ++i) f.push_back(shuffle_fraction);
  for (int k = 6; k >= 1; --k) {
    f.push_back(FractionFor(Pieces[k].xMin, Pieces[k].xMax, l.x[k]));
    f.push_back(FractionFor(Pieces[k].yMin, Pieces[k].yMax, l.y[k]));
  }
}

class FaceFlowTest : public GameRig {
 protected:
  // Both games' colours and layouts are fixed by queued fractions; the title is left at 2 s
  // and the first game played from 3 s on, one piece a second.
  void SetUp() override {
    GameRig::SetUp();
    Prepare();
  }
  void Prepare() {
    std::vector<double> f = {0.0};  // the title colour
    AddGame(f, kFirst, 0.1);
    AddGame(f, kSecond, 0.7);
    fractions().Queue(f);
    host().At(2).Move(100, 100);
    double t = 3;
    for (int k = 1; k <= 6; ++k, t += 1) {
      host().At(t).Move(kFirst.x[k], kFirst.y[k]);
      host().At(t + 0.25).Click();
      host().At(t + 0.5).Move(kDropAt[k].first, kDropAt[k].second);
      host().At(t + 0.75).Click();
    }
    sixth_drop_ = t - 0.25;
    host().StopAt(At(200));  // far beyond anything a test waits for
  }
  void Restart() {
    rig_.reset();
    ResetProgramVariables();
    rig_ = std::make_unique<HeadlessRig>();
    Prepare();
  }
  bool InTitle() {
    return display().mode() == DisplayMode::kText &&
           TextRow(11).find("ZEPHORANDULE") != std::string::npos;
  }
  bool FaceShown() { return MismatchesWithFaceOnBlack(display(), 160) == 0; }
  double At(double after_sixth_drop) const { return sixth_drop_ + after_sixth_drop; }

  double sixth_drop_ = 0;
};

TEST_F(FaceFlowTest, SixthDropIsFollowedByAOneSecondPauseThenTheFace) {
  struct Case {
    double stop;  // seconds after the sixth drop
    bool face;
  };
  for (Case c : {Case{0.5, false}, Case{0.9, false}, Case{1.1, true}, Case{1.5, true}}) {
    SCOPED_TRACE(c.stop);
    Restart();
    host().StopAt(At(c.stop));
    ASSERT_EQ(Run(), Ended::kScriptEnded);
    EXPECT_EQ(Placed, 6);
    EXPECT_EQ(FaceShown(), c.face);
    EXPECT_EQ(machine().timerArmed(), c.face) << "the pause runs with the timer disarmed";
    if (c.face) {
      EXPECT_EQ(mouse().x(), 320);
      EXPECT_EQ(mouse().y(), 360);
    } else {
      EXPECT_EQ(mouse().x(), kDropAt[6].first) << "the pointer stays where the drop left it";
    }
    EXPECT_TRUE(mouse().visible());
  }
}

TEST_F(FaceFlowTest, KeyDuringThePauseEndsItAndTheFaceWaitReadsIt) {
  host().At(At(0.3)).Key('a');
  host().StopAt(At(0.6));
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(FaceShown()) << "the pause ended at the key";
  EXPECT_TRUE(machine().keyboard().empty()) << "the face wait read the key and ignored it";
  EXPECT_EQ(QuitFlag, 0);
}

TEST_F(FaceFlowTest, EscDuringThePauseOrAtTheFaceQuitsWithTheFaceOnScreen) {
  for (double esc : {0.3, 2.0}) {
    SCOPED_TRACE(esc);
    Restart();
    host().At(At(esc)).Esc();
    host().At(At(esc) + 0.5).Key(' ');  // answers the report of the missing launcher
    ASSERT_EQ(Run(), Ended::kProgramExit);
    EXPECT_EQ(exit_status_, 1);
    EXPECT_NEAR(host().nowSeconds(), At(esc) + 0.5, 1e-6);
    EXPECT_EQ(QuitFlag, 1);
    EXPECT_EQ(machine().bios().Peek(0x40, 0xF0), 9);
    EXPECT_EQ(display().mode(), DisplayMode::kGraphics);
    EXPECT_TRUE(FaceShown()) << "the face stays under the report";
  }
}

TEST_F(FaceFlowTest, MovingIntoTheFaceStartsTheNextGame) {
  host().At(At(2)).Move(320, 380);  // not yet
  host().At(At(3)).Move(330, 250);
  host().StopAt(At(4));
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_EQ(display().mode(), DisplayMode::kGraphics);
  EXPECT_EQ(Placed, 0);
  EXPECT_EQ(QuitFlag, 0);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(PieceX[k], kSecond.x[k]) << k;
    EXPECT_EQ(PieceY[k], kSecond.y[k]) << k;
    EXPECT_EQ(display().pixel(PieceX[k], PieceY[k]), PieceColour) << k;
    EXPECT_EQ(display().pixel(Pieces[k].hx, HoleY), 0) << "hole " << k << " is empty again";
  }
  EXPECT_EQ(display().pixel(342, 80), BoardColour);
  EXPECT_TRUE(mouse().visible());
  EXPECT_EQ(mouse().x(), 330);
  EXPECT_TRUE(machine().timerArmed()) << "in the board wait";
  EXPECT_EQ(fractions().queued(), 0u) << "the second game took its own draws";
  // The face is gone wherever no new piece's square lies.
  for (auto [x, y] : ReferenceFacePixels()) {
    bool under_piece = false;
    for (int k = 1; k <= 6; ++k)
      under_piece |=
          std::abs(x - PieceX[k]) <= Pieces[k].h && std::abs(y - PieceY[k]) <= Pieces[k].h;
    if (!under_piece) {
      EXPECT_EQ(display().pixel(x, y), 0) << x << "," << y;
    }
  }
}

// A host that cannot move the real pointer (some desktops refuse): the real pointer went into
// the face's circle during the pause, the game puts its pointer below the face anyway. The
// face must wait for a movement into it from there; only leaving the window and coming back
// maps the real pointer as it is again.
TEST_F(FaceFlowTest, WhereTheHostRefusesToMoveThePointerTheFaceWaitsForAMoveIntoIt) {
  struct Case {
    const char* what;
    bool refuse;
    bool leave;           // the real pointer leaves the window and comes back at 2 s
    bool next_game_at_2;  // the real pointer's move at 2 s (to 301,250) starts the next game
    int game_x_at_2, game_y_at_2;
  };
  const Case cases[] = {
      // Without the rule the game would read the real pointer inside the face at once.
      {"a host that follows the real pointer as it is", false, false, true, 301, 250},
      {"refused: the move goes on from 320,360", true, false, false, 321, 360},
      {"refused, then out of the window and back in", true, true, true, 301, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    host().RefuseWarps(c.refuse);
    host().At(At(0.5)).Move(300, 250);  // during the pause, into the face's circle
    if (c.leave) host().At(At(1.8)).Leave();
    host().At(At(2)).Move(301, 250);
    host().StopAt(At(2.5));
    ASSERT_EQ(Run(), Ended::kScriptEnded);
    int wx = 0, wy = 0;
    ASSERT_TRUE(host().warped(wx, wy));
    EXPECT_EQ(mouse().x(), c.game_x_at_2);
    EXPECT_EQ(mouse().y(), c.game_y_at_2);
    EXPECT_EQ(FaceShown(), !c.next_game_at_2);
    EXPECT_EQ(Placed, c.next_game_at_2 ? 0 : 6);
  }
  // Refused: a move up by 50 from there takes the game's pointer to 320,310, into the face.
  Restart();
  host().RefuseWarps(true);
  host().At(At(0.5)).Move(300, 250);
  host().At(At(2)).Move(300, 200);  // distance 70 from the centre
  host().StopAt(At(2.5));
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_EQ(mouse().x(), 320);
  EXPECT_EQ(mouse().y(), 310);
  EXPECT_FALSE(FaceShown());
  EXPECT_EQ(Placed, 0) << "the next game";
}

TEST_F(FaceFlowTest, PressAtTheFacePicksUpTheNewPieceUnderThePointer) {
  struct Case {
    const char* what;
    bool click;
    Pixel reach;  // where the face is reached
    bool carried;
  };
  const Case cases[] = {
      {"click, reached over the new piece 1", true, {320, 232}, true},
      {"no click, reached over the new piece 1", false, {320, 232}, false},
      {"click, reached over no new piece", true, {360, 250}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    if (c.click) host().At(At(2)).Click(1);
    host().At(At(3)).Move(c.reach.first, c.reach.second);
    host().StopAt(At(4));
    ASSERT_EQ(Run(), Ended::kScriptEnded);
    ASSERT_EQ(Placed, 0) << "in the next game";
    EXPECT_EQ(PieceX[1], c.carried ? 1000 : kSecond.x[1]);
    EXPECT_EQ(PieceY[1], c.carried ? 1000 : kSecond.y[1]);
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(PieceX[k], kSecond.x[k]) << k;
    EXPECT_EQ(mouse().visible(), !c.carried) << "hidden while a piece is carried";
    EXPECT_EQ(mouse().minX(), c.carried ? Pieces[1].h : 0) << "confined while carried";
    if (c.carried) {
      // The picture with its white frame, centred on the pointer.
      EXPECT_EQ(display().pixel(320 - 24, 232 - 24), 15);
      EXPECT_EQ(display().pixel(320, 232), PieceColour);
    }
    EXPECT_EQ(ButtonPresses(), 0) << "the board wait's first poll took the press";
  }
}

TEST_F(FaceFlowTest, SixtySecondsWithoutMovementAtTheFaceLeadBackToTheTitle) {
  // The face's wait is armed about 0.97 s after the drop, so it expires about 60.95 s after.
  for (auto [stop, title] : {std::pair{60.5, false}, std::pair{61.5, true}}) {
    SCOPED_TRACE(stop);
    Restart();
    host().At(At(30)).Click(0).Key('a');  // neither counts as movement
    host().StopAt(At(stop));
    ASSERT_EQ(Run(), Ended::kScriptEnded);
    EXPECT_EQ(InTitle(), title);
    if (!title) {
      EXPECT_TRUE(FaceShown());
      EXPECT_TRUE(machine().timerArmed());
    } else {
      EXPECT_FALSE(machine().timerArmed()) << "the title runs with the timer disarmed";
    }
  }
}

}  // namespace
}  // namespace zp::test
