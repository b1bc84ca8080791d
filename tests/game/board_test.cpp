// The game set-up on the headless host: piece table, colours, layout and the drawn board.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services.h"
#include "shared/numeric.h"
#include "support/game_rig.h"

namespace zp::test {
namespace {

constexpr int kBoardBottom = 159;  // last row of the board
constexpr uint16_t kFrameMask = 0x5555;

int Half(int k) { return Pieces[k].h; }
int Radius(int k) { return static_cast<int>(Pieces[k].r); }

// ---------------------------------------------------------------------------------------------
// The piece table

TEST(PieceTable, ColumnsFollowTheirRule) {
  const int hole_x[7] = {0, 34, 99, 183, 287, 411, 556};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("piece " + std::to_string(k));
    const PieceInfo& p = Pieces[k];
    const int r = 8 * k + 8, h = r + 8;
    EXPECT_EQ(p.r, static_cast<float>(r));
    EXPECT_EQ(p.h, h);
    EXPECT_EQ(p.hx, hole_x[k]);
    EXPECT_EQ(p.frameX1, p.hx - h);
    EXPECT_EQ(p.frameY1, HoleY - h);
    EXPECT_EQ(p.frameX2, p.hx + h - 1);
    EXPECT_EQ(p.frameY2, HoleY + h);
    EXPECT_EQ(p.yMin, 160 + h);
    EXPECT_EQ(p.yMax, 479 - h);
    EXPECT_EQ(p.xMin, h);
    EXPECT_EQ(p.xMax, k == 4 ? 591 : 647 - h) << "kept: piece 4 ends at 591";
    EXPECT_EQ(p.widthBytes, h / 4);
    EXPECT_EQ(p.totalBytes, p.widthBytes * (2 * h + 1));
    // Ranges start on a multiple of 8 and end 1 below one, so lowering stays inside them.
    EXPECT_EQ(p.xMin % 8, 0);
    EXPECT_EQ(p.yMin % 8, 0);
    EXPECT_EQ((p.xMax + 1) % 8, 0);
    EXPECT_EQ((p.yMax + 1) % 8, 0);
  }
  EXPECT_EQ(HoleY, 80);
}

TEST(PieceTable, FramesAndHolesLieApartOnTheBoardAndMissTheFillSeed) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("hole " + std::to_string(k));
    const PieceInfo& p = Pieces[k];
    // Inside the outline, not on it.
    EXPECT_GT(p.frameX1, 0);
    EXPECT_LT(p.frameX2, 639);
    EXPECT_GT(p.frameY1, 0);
    EXPECT_LT(p.frameY2, kBoardBottom);
    // The hole circle lies strictly inside its frame.
    EXPECT_LT(p.frameX1, p.hx - Radius(k));
    EXPECT_GT(p.frameX2, p.hx + Radius(k));
    EXPECT_LT(p.frameY1, HoleY - Radius(k));
    EXPECT_GT(p.frameY2, HoleY + Radius(k));
    // The fill seed (342, 80) is outside this frame and this hole.
    EXPECT_TRUE(342 < p.frameX1 || 342 > p.frameX2);
    if (k < 6) {
      EXPECT_LT(p.frameX2, Pieces[k + 1].frameX1) << "frames " << k << " and " << k + 1 << " touch";
    }
  }
}

TEST(PieceTable, LeastSeparationsKeepSquaresAndDiscsApart) {
  // [k][j], j > k: the documented values.
  const int documented[7][7] = {{},
                                {0, 0, 89, 101, 112, 123, 135},
                                {0, 0, 0, 112, 123, 134, 146},
                                {0, 0, 0, 0, 135, 146, 158},
                                {0, 0, 0, 0, 0, 157, 169},
                                {0, 0, 0, 0, 0, 0, 180},
                                {}};
  for (int k = 1; k <= 5; ++k) {
    for (int j = k + 1; j <= 6; ++j) {
      SCOPED_TRACE("pieces " + std::to_string(k) + " and " + std::to_string(j));
      const int s = Separation[k][j];
      EXPECT_EQ(s, documented[k][j]);
      EXPECT_GT(s, (Half(k) + Half(j)) * std::sqrt(2.0)) << "squares could overlap";
      EXPECT_GT(s, Radius(k) + Radius(j)) << "discs could touch";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Random draws for the set-up

// The fraction that makes RandInt(lo, hi) return v.
double Pick(int v, int lo, int hi) { return (v - lo + 0.5) / (hi - lo + 1); }

// One try of piece k at (x, y) (before lowering to multiples of 8).
struct Try {
  int k, x, y;
};

// The six Shuffle draws (each the index 1..6 drawn for element i), then each try's x and y.
std::vector<double> Draws(const std::array<int, 6>& shuffle, const std::vector<Try>& tries) {
  std::vector<double> f;
  for (int j : shuffle) f.push_back(Pick(j, 1, 6));
  for (const Try& t : tries) {
    const PieceInfo& p = Pieces[t.k];
    f.push_back(Pick(t.x, p.xMin, p.xMax));
    f.push_back(Pick(t.y, p.yMin, p.yMax));
  }
  return f;
}

constexpr std::array<int, 6> kIdentity = {1, 2, 3, 4, 5, 6};
constexpr double kSentinel = 0.25;  // queued after the script: must be left unread

class SetUpTest : public GameRig {
 protected:
  // The state the first game starts in: graphics mode, driver reset, the cross installed.
  void EnterBoardMode() {
    EnterGraphicsMode();
    DefineProgramData();
    ResetPointer();
  }
  // Runs the set-up on the given draws followed by the sentinel; true when exactly the given
  // draws were taken.
  bool SetUpFrom(const std::vector<double>& draws) {
    std::vector<double> all = draws;
    all.push_back(kSentinel);
    fractions().Queue(all);
    SetUpGame();
    return fractions().queued() == 1 && RandomFraction() == kSentinel;
  }
};

// ---------------------------------------------------------------------------------------------
// Colours and the end state

struct ColourCase {
  const char* name;
  std::array<int, 6> shuffle;
  int board, piece;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourTest : public SetUpTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, ColoursComeFromAFreshShuffleOfOneToSix) {
  const ColourCase& c = GetParam();
  EnterBoardMode();
  for (int i = 1; i <= 6; ++i) Colours[i] = 9;  // a previous game's leftovers must not matter
  Placed = 5;
  QuitFlag = 1;
  fractions().Queue(Draws(c.shuffle, {}));
  SetUpGame();
  EXPECT_EQ(BoardColour, c.board);
  EXPECT_EQ(PieceColour, c.piece);
  EXPECT_EQ(Colours[1], BoardColour);
  EXPECT_EQ(Colours[2], PieceColour);
  std::array<int, 7> seen{};
  for (int i = 1; i <= 6; ++i) {
    ASSERT_GE(Colours[i], 1);
    ASSERT_LE(Colours[i], 6);
    ++seen[static_cast<size_t>(Colours[i])];
  }
  for (size_t v = 1; v <= 6; ++v) EXPECT_EQ(seen[v], 1) << "colour " << v;
  EXPECT_EQ(Placed, 0);
  EXPECT_EQ(QuitFlag, 0);
  EXPECT_TRUE(mouse().visible()) << "visibility " << mouse().visibility();
}

INSTANTIATE_TEST_SUITE_P(
    Shuffles, ColourTest,
    ::testing::Values(ColourCase{"Identity", kIdentity, 1, 2},           // each swapped with itself
                      ColourCase{"AllFirst", {1, 1, 1, 1, 1, 1}, 6, 1},  // 1;2,1;3,1;...
                      ColourCase{
                          "ThreeThenFirst", {3, 1, 1, 1, 1, 1}, 6, 3},  // 3,2,1 -> 6,3,2,1,4,5
                      ColourCase{"AllLast", {6, 6, 6, 6, 6, 6}, 6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Draw order and retries, with queued draws

struct LayoutCase {
  const char* name;
  std::vector<Try> tries;                    // in draw order, rejected ones included
  std::array<std::array<int16_t, 2>, 7> at;  // the final centre of each piece
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public SetUpTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, TriesAreDrawnXThenYLargestFirstAndOnlyTheNewestIsRedrawn) {
  const LayoutCase& c = GetParam();
  EnterBoardMode();
  EXPECT_TRUE(SetUpFrom(Draws(kIdentity, c.tries))) << "another number of draws was taken";
  EXPECT_EQ(BoardColour, 1);
  EXPECT_EQ(PieceColour, 2);
  for (size_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(PieceX[k], c.at[k][0]) << "piece " << k;
    EXPECT_EQ(PieceY[k], c.at[k][1]) << "piece " << k;
  }
}

// Piece 6 at (309, 301) -> (304, 296); piece 5 first at (+176, +40): Distance 180, rejected;
// then at (+184, 0): accepted. Pieces 4..1 in far corners, one try each.
const std::vector<Try> kFiveRetried = {{6, 309, 301}, {5, 480, 339}, {5, 495, 296}, {4, 96, 216},
                                       {3, 103, 431}, {2, 567, 447}, {1, 600, 192}};
const std::array<std::array<int16_t, 2>, 7> kFiveRetriedAt = {
    {{0, 0}, {600, 192}, {560, 440}, {96, 424}, {96, 216}, {488, 296}, {304, 296}}};

// Piece 3 first at (+144, +64) from piece 6: Distance 158, rejected by piece 6 alone.
const std::vector<Try> kThreeRetried = {{6, 96, 232},  {5, 560, 232}, {4, 352, 424}, {3, 240, 296},
                                        {3, 248, 296}, {2, 560, 400}, {1, 96, 416}};
const std::array<std::array<int16_t, 2>, 7> kThreeRetriedAt = {
    {{0, 0}, {96, 416}, {560, 400}, {248, 296}, {352, 424}, {560, 232}, {96, 232}}};

// Piece 1 first at (-88, -16) from piece 2: Distance 89, rejected by piece 2 alone (the last
// one it is tested against).
const std::vector<Try> kOneRetried = {{6, 304, 296}, {5, 488, 296}, {4, 96, 216}, {3, 96, 424},
                                      {2, 560, 440}, {1, 472, 424}, {1, 600, 192}};

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(LayoutCase{"FiveRetried", kFiveRetried, kFiveRetriedAt},
                                           LayoutCase{"ThreeRetried", kThreeRetried,
                                                      kThreeRetriedAt},
                                           LayoutCase{"OneRetried", kOneRetried, kFiveRetriedAt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scripted layouts mean what their comments say: the rejected tries fail on exactly the
// pair named and pass every other test, and the final layouts are valid.
TEST_F(SetUpTest, LayoutScriptsRejectOnlyOnTheirBoundaryPair) {
  EXPECT_EQ(Distance(480, 336, 304, 296), 180);
  EXPECT_GT(Distance(488, 296, 304, 296), 180);
  EXPECT_EQ(Distance(240, 296, 96, 232), 158);   // piece 3 try vs piece 6
  EXPECT_GT(Distance(240, 296, 560, 232), 146);  // vs 5
  EXPECT_GT(Distance(240, 296, 352, 424), 135);  // vs 4
  EXPECT_EQ(Distance(472, 424, 560, 440), 89);   // piece 1 try vs piece 2
  const int16_t others[][3] = {{6, 304, 296}, {5, 488, 296}, {4, 96, 216}, {3, 96, 424}};
  for (const auto& o : others)
    EXPECT_GT(Distance(472, 424, o[1], o[2]), Separation[1][o[0]]) << o[0];
  for (const auto* at : {&kFiveRetriedAt, &kThreeRetriedAt}) {
    for (size_t k = 1; k <= 5; ++k)
      for (size_t j = k + 1; j <= 6; ++j)
        EXPECT_GT(Distance((*at)[k][0], (*at)[k][1], (*at)[j][0], (*at)[j][1]), Separation[k][j]);
  }
}

// ---------------------------------------------------------------------------------------------
// Many seeded games

TEST_F(SetUpTest, ManySeededGamesKeepColoursRangesAndSeparations) {
  EnterBoardMode();
  constexpr int kGames = 2000;
  std::array<int, 7> min_x, max_x, min_y, max_y;
  min_x.fill(9999);
  min_y.fill(9999);
  max_x.fill(-1);
  max_y.fill(-1);
  int failures = 0;
  for (int g = 0; g < kGames && failures < 10; ++g) {
    const float seed = 1000.0f + 17.25f * static_cast<float>(g);
    SeedRandom(seed);
    SetUpGame();
    std::ostringstream bad;
    if (BoardColour == PieceColour || BoardColour < 1 || BoardColour > 6 || PieceColour < 1 ||
        PieceColour > 6)
      bad << " colours " << BoardColour << "/" << PieceColour;
    for (size_t k = 1; k <= 6; ++k) {
      const PieceInfo& p = Pieces[k];
      const int x = PieceX[k], y = PieceY[k], h = p.h;
      if (x % 8 != 0 || y % 8 != 0 || x < p.xMin || x > p.xMax - 7 || y < p.yMin || y > p.yMax - 7)
        bad << " piece " << k << " at " << x << "," << y;
      if (x - h < 0 || x + h - 1 > 639 || y - h < 160 || y + h > 472)
        bad << " square " << k << " off the ground";
      if (k == 4 && x == 592) bad << " piece 4 at x 592";
      min_x[k] = std::min(min_x[k], x);
      max_x[k] = std::max(max_x[k], x);
      min_y[k] = std::min(min_y[k], y);
      max_y[k] = std::max(max_y[k], y);
      for (size_t j = k + 1; j <= 6; ++j) {
        if (!(Distance(PieceX[k], PieceY[k], PieceX[j], PieceY[j]) > Separation[k][j]))
          bad << " pieces " << k << "," << j << " too close";
        const bool squares_meet =
            std::abs(x - PieceX[j]) < h + Pieces[j].h && std::abs(y - PieceY[j]) <= h + Pieces[j].h;
        if (squares_meet) bad << " squares " << k << "," << j << " meet";
      }
    }
    if (!bad.str().empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << ":" << bad.str();
    }
    HideMouse();
    ClearScreen();
  }
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("piece " + std::to_string(k));
    const int h = Half(k);
    const auto i = static_cast<size_t>(k);
    EXPECT_EQ(min_x[i], h);
    EXPECT_EQ(max_x[i], k == 4 ? 584 : 640 - h);
    EXPECT_EQ(min_y[i], 160 + h);
    EXPECT_EQ(max_y[i], 472 - h);
  }
}

// ---------------------------------------------------------------------------------------------
// The drawn screen, against a reference built one shape at a time

enum class Part : uint8_t {
  kGround,
  kBoard,
  kOutline,
  kHoleRing,
  kHole,
  kFrameDot,
  kPieceRing,
  kPiece
};
const char* const kPartNames[] = {"ground",      "board",     "outline",      "hole circle",
                                  "hole inside", "frame dot", "piece circle", "piece inside"};

// What each pixel of a game's screen should be, and any two shapes found on one pixel.
class Reference {
 public:
  Reference() : part_(kScreenWidth * kScreenHeight, Part::kGround) {
    for (int y = 0; y <= kBoardBottom; ++y)
      for (int x = 0; x < kScreenWidth; ++x) at(x, y) = Part::kBoard;
    for (int x = 0; x < kScreenWidth; ++x) {
      at(x, 0) = Part::kOutline;
      at(x, kBoardBottom) = Part::kOutline;
    }
    for (int y = 0; y <= kBoardBottom; ++y) {
      at(0, y) = Part::kOutline;
      at(kScreenWidth - 1, y) = Part::kOutline;
    }
    for (int k = 1; k <= 6; ++k)
      AddDisc(Pieces[k].hx, HoleY, Radius(k), Part::kHoleRing, Part::kHole, Part::kBoard);
    for (int k = 1; k <= 6; ++k) AddFrame(Pieces[k]);
    for (int k = 6; k >= 1; --k)
      AddDisc(PieceX[k], PieceY[k], Radius(k), Part::kPieceRing, Part::kPiece, Part::kGround);
  }

  Part part(int x, int y) const { return part_[Index(x, y)]; }
  const std::string& overlaps() const { return overlaps_; }

  static int Colour(Part p) {
    switch (p) {
      case Part::kBoard:
        return BoardColour;
      case Part::kPiece:
        return PieceColour;
      case Part::kOutline:
      case Part::kHoleRing:
      case Part::kFrameDot:
      case Part::kPieceRing:
        return 15;
      default:
        return 0;
    }
  }

  // Per part, the pixels of the display that differ from the reference, with the first one.
  std::string Mismatches(const Display& d) const {
    std::array<int, 8> count{};
    std::array<std::string, 8> first;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const Part p = part(x, y);
        const int got = d.pixel(x, y), want = Colour(p);
        if (got == want) continue;
        const auto i = static_cast<size_t>(p);
        if (count[i]++ == 0)
          first[i] = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                     std::to_string(got) + " not " + std::to_string(want);
      }
    }
    std::string out;
    for (size_t i = 0; i < count.size(); ++i)
      if (count[i])
        out += std::string(kPartNames[i]) + ": " + std::to_string(count[i]) + " wrong, " +
               first[i] + "; ";
    return out;
  }

 private:
  static size_t Index(int x, int y) { return static_cast<size_t>(y * kScreenWidth + x); }
  Part& at(int x, int y) { return part_[Index(x, y)]; }

  void Mark(int x, int y, Part p, Part base) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) {
      overlaps_ += "off screen " + std::string(kPartNames[static_cast<int>(p)]) + "; ";
      return;
    }
    Part& cur = at(x, y);
    if (cur != base && cur != p)
      overlaps_ += std::string(kPartNames[static_cast<int>(p)]) + " on " +
                   kPartNames[static_cast<int>(cur)] + " at (" + std::to_string(x) + "," +
                   std::to_string(y) + "); ";
    cur = p;
  }

  // The midpoint circle of a fresh display and the region a fill from its centre takes.
  void AddDisc(int cx, int cy, int r, Part ring, Part inside, Part base) {
    Display d;
    d.EnterGraphicsMode();
    d.DrawCircle(cx, cy, r, 15);
    d.FillRegion(cx, cy, 1, 15);
    int filled = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int c = d.pixel(x, y);
        if (c == 15) Mark(x, y, ring, base);
        if (c == 1) {
          Mark(x, y, inside, base);
          ++filled;
        }
      }
    }
    if (filled == 0 || filled > 4 * r * r)
      overlaps_ += "reference disc at " + std::to_string(cx) + " leaked; ";
  }

  // The dotted frame as the box contract gives it: positions counted from the left end of
  // the bottom side, then the top, then the right and left sides from their top ends.
  void AddFrame(const PieceInfo& p) {
    const int w = p.frameX2 - p.frameX1 + 1, h = p.frameY2 - p.frameY1 + 1;
    auto dot = [](int pos) { return ((kFrameMask >> (15 - pos % 16)) & 1) != 0; };
    for (int i = 0; i < w; ++i) {
      if (dot(i)) Mark(p.frameX1 + i, p.frameY2, Part::kFrameDot, Part::kBoard);
      if (dot(w + i)) Mark(p.frameX1 + i, p.frameY1, Part::kFrameDot, Part::kBoard);
    }
    for (int i = 0; i < h; ++i) {
      if (dot(2 * w + i)) Mark(p.frameX2, p.frameY1 + i, Part::kFrameDot, Part::kBoard);
      if (dot(2 * w + h + i)) Mark(p.frameX1, p.frameY1 + i, Part::kFrameDot, Part::kBoard);
    }
  }

  std::vector<Part> part_;
  std::string overlaps_;
};

class BoardPixelTest : public SetUpTest, public ::testing::WithParamInterface<float> {};

TEST_P(BoardPixelTest, EveryPixelIsBoardHoleFramePieceOrGroundAsDrawn) {
  EnterBoardMode();
  SeedRandom(GetParam());
  ASSERT_EQ(mouse().visibility(), -1);
  SetUpGame();
  const Reference ref;
  EXPECT_EQ(ref.overlaps(), "") << "shapes share pixels";
  EXPECT_EQ(ref.Mismatches(display()), "") << "board " << BoardColour << ", pieces " << PieceColour;
  EXPECT_EQ(mouse().visibility(), 0);
  EXPECT_EQ(Placed, 0);
  EXPECT_EQ(QuitFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BoardPixelTest,
                         ::testing::Values(0.0f, 1.5f, 3600.0f, 43210.75f, 86399.5f, 777.0f));

// The dotted frames alone. The mask draws the odd positions; with the sides in the order
// bottom, top, right, left, the top and bottom sides draw the odd columns from the left, the
// right side the odd rows from the top and the left side the even ones (corners included).
TEST_F(SetUpTest, DottedFramesHaveTheMaskedPixelsOnTheBoardColour) {
  EnterBoardMode();
  SeedRandom(12.0f);
  SetUpGame();
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const PieceInfo& p = Pieces[k];
    const int w = p.frameX2 - p.frameX1 + 1, h = p.frameY2 - p.frameY1 + 1;
    ASSERT_EQ(w % 2, 0);
    ASSERT_EQ(h % 2, 1);
    int white = 0, wrong = 0;
    std::string first;
    auto expect = [&](int x, int y, bool dot) {
      const int c = display().pixel(x, y), want = dot ? 15 : BoardColour;
      if (c == 15) ++white;
      if (c != want && wrong++ == 0)
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    };
    for (int i = 0; i < w; ++i) {
      const bool corner = i == 0;  // drawn by the left side
      expect(p.frameX1 + i, p.frameY2, i % 2 == 1 || corner);
      expect(p.frameX1 + i, p.frameY1, i % 2 == 1 || corner);
    }
    for (int i = 1; i < h - 1; ++i) {
      expect(p.frameX2, p.frameY1 + i, i % 2 == 1);
      expect(p.frameX1, p.frameY1 + i, i % 2 == 0);
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    EXPECT_EQ(white, w + h);
  }
}

// The same check on the board the program flow shows, with the pointer drawn over it.
TEST_F(SetUpTest, FlowShowsTheBoardWithThePointerOverIt) {
  host().SetTimeOfDay(30000.0);
  host().At(2).Move(320, 300);
  host().StopAt(5);
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_EQ(display().mode(), DisplayMode::kGraphics);
  const Reference ref;
  EXPECT_EQ(ref.overlaps(), "");
  EXPECT_EQ(ref.Mismatches(display()), "");
  EXPECT_TRUE(mouse().visible());
  EXPECT_EQ(Placed, 0);
  EXPECT_EQ(QuitFlag, 0);
  Frame f = machine().Compose();
  for (int i = -7; i <= 7; ++i) {
    EXPECT_EQ(f.pixels[300 * 640 + 320 + i], 0xFFFFFFu) << i;
    EXPECT_EQ(f.pixels[(300 + i) * 640 + 320], 0xFFFFFFu) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Same clock, same game

struct Game {
  int board = 0, piece = 0;
  std::array<int, 14> at{};
  std::vector<uint8_t> screen;
  bool operator==(const Game&) const = default;
};

class SameGameTest : public SetUpTest {
 protected:
  Game Capture() {
    Game g;
    g.board = BoardColour;
    g.piece = PieceColour;
    for (size_t k = 1; k <= 6; ++k) {
      g.at[2 * k - 2] = PieceX[k];
      g.at[2 * k - 1] = PieceY[k];
    }
    g.screen.assign(display().memory(), display().memory() + kScreenWidth * kScreenHeight);
    return g;
  }
  Game RunToBoard(double time_of_day) {
    rig_.reset();
    ResetProgramVariables();
    rig_ = std::make_unique<HeadlessRig>();
    host().SetTimeOfDay(time_of_day);
    host().At(2).Move(320, 300);
    host().StopAt(5);
    EXPECT_EQ(Run(), Ended::kScriptEnded);
    EXPECT_EQ(display().mode(), DisplayMode::kGraphics);
    return Capture();
  }
};

TEST_F(SameGameTest, SameTimeOfDayGivesTheSameGame) {
  const Game a = RunToBoard(5000.25), b = RunToBoard(5000.25), other = RunToBoard(5001.25);
  EXPECT_TRUE(a == b) << "colours " << a.board << "/" << a.piece << " vs " << b.board << "/"
                      << b.piece;
  EXPECT_FALSE(a == other) << "a second later is another game";
  // The flow seeds from the clock when it enters the board (2 s in) and sets up right away.
  rig_.reset();
  ResetProgramVariables();
  rig_ = std::make_unique<HeadlessRig>();
  EnterBoardMode();
  SeedRandom(static_cast<float>(5000.25 + 2.0));
  SetUpGame();
  EXPECT_TRUE(Capture() == a) << "the set-up alone from the same seed";
}

}  // namespace
}  // namespace zp::test
