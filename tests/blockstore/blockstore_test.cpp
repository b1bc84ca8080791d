// Tests of the block store: copies between the visible page and the piece and background stores.
#include "blockstore/blockstore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.h"

namespace zp {

// How gtest names the copy's store and direction in messages (found through zp).
static void PrintTo(Store store, std::ostream* os) {
  *os << (store == Store::kPiece ? "piece store" : "background store");
}
// These overloads sit outside the unnamed namespace below because argument-dependent lookup
// searches the enum's own namespace, zp, and would not look inside an unnamed one.
static void PrintTo(Direction direction, std::ostream* os) {
  *os << (direction == Direction::kToStore ? "to store" : "to screen");
}

namespace {

// The visible page takes the first bytes of display memory, one byte per pixel, row after row.
// Everything from this index on is hidden memory.
constexpr size_t kPageBytes = static_cast<size_t>(kScreenWidth) * kScreenHeight;  // 307,200
// Where the stores begin, in bytes, written out here rather than taken from the header.
constexpr size_t kPieceStoreByte = 38400 * 8;
// The piece store's 13568 groups end at group 38400 + 13568 = 51968, exactly where this store
// begins. With no gap between them, a copy running past the end of one lands in the other.
constexpr size_t kBackgroundStoreByte = 51968 * 8;
constexpr size_t kStoreBytes = 13568 * 8;

size_t StoreByte(Store store) {
  return store == Store::kPiece ? kPieceStoreByte : kBackgroundStoreByte;
}
// Also used as a suffix in generated test names, where gtest accepts only letters, digits and
// underscores, so these strings must not contain spaces.
const char* StoreName(Store store) { return store == Store::kPiece ? "Piece" : "Background"; }

// The picture every test starts from.
uint8_t ScreenColour(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) % 16); }
// What the hidden memory holds at the start: values above 15, so no screen pixel equals them
// and a stray copy in either direction shows.
uint8_t HiddenByte(size_t i) { return static_cast<uint8_t>(0x80 | (i % 113)); }

// A block as the pixels it covers on screen.
struct Area {
  int left, top, columns, rows;
  bool contains(int x, int y) const {
    return x >= left && x < left + columns && y >= top && y < top + rows;
  }
};

// Turns block arguments into pixels: x drops to a multiple of 8, and width and total count groups
// of 8 pixels. For x 37, width 6, total 294 the result is left 32, 48 columns and 49 rows. The
// width must not be zero.
Area AreaOf(int x, int y, int width, int total) {
  return {(x >> 3) * 8, y, width * 8, total / width};
}

// Compares every visible pixel with expected(x, y); reports how many differ and the first.
template <typename Expected>
::testing::AssertionResult PageIs(const Display& display, Expected expected) {
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Held as int so that the message prints a number; a uint8_t would be streamed as a
      // character.
      const int got = display.memory()[static_cast<size_t>(y * kScreenWidth + x)];
      const int want = expected(x, y);
      // The increment runs only on a mismatch, and its old value is 0 only once, so each wrong
      // pixel is counted but just the first is described.
      if (got != want && wrong++ == 0) {
        first << "(" << x << "," << y << ") is " << got << ", expected " << want;
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ; first " << first.str();
}

// Compares memory bytes from..to-1 with expected(i).
template <typename Expected>
::testing::AssertionResult BytesAre(const Display& display, size_t from, size_t to,
                                    Expected expected) {
  int wrong = 0;
  std::ostringstream first;
  for (size_t i = from; i < to; ++i) {
    const int got = display.memory()[i];
    const int want = expected(i);
    if (got != want && wrong++ == 0) {
      first << "byte " << i << " is " << got << ", expected " << want;
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " bytes differ; first " << first.str();
}

class BlockStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.EnterGraphicsMode();
    uint8_t* memory = display_.memory();
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        memory[static_cast<size_t>(y * kScreenWidth + x)] = ScreenColour(x, y);
      }
    }
    // The pattern depends on the absolute memory index, so tests can pass HiddenByte itself to
    // BytesAre. Its 113 values in a row all differ, which makes data shifted by a few bytes show
    // up.
    for (size_t i = kPageBytes; i < static_cast<size_t>(kDisplayBytes); ++i) {
      memory[i] = HiddenByte(i);
    }
    display_.touch();
  }

  std::vector<uint8_t> Snapshot() const {
    // Two pointers in braces select the vector's range constructor, giving an independent copy of
    // page and hidden memory that later copies cannot alter.
    return {display_.memory(), display_.memory() + kDisplayBytes};
  }

  // The screen's own pattern everywhere except `area`, which shows `inside(dx, dy)`.
  auto PatternWith(Area area, auto inside) const {
    // Captured by value because the returned lambda outlives both parameters. The explicit int
    // gives both branches one result type, whatever `inside` returns.
    return [=](int x, int y) -> int {
      return area.contains(x, y) ? inside(x - area.left, y - area.top) : ScreenColour(x, y);
    };
  }

  Display display_;
};

// ScreenColour can serve as the expected inside because the block was saved from (0, 0), so an
// offset in the block is also its source pixel. The move is visible: (200, 300) starts as colour
// 12 and must become 0.
TEST_F(BlockStoreTest, PieceSavedAtOriginIsDrawnElsewhere) {
  CopyBlock(display_, Store::kPiece, Direction::kToStore, 0, 0, 6, 294);
  CopyBlock(display_, Store::kPiece, Direction::kToScreen, 200, 300, 6, 294);
  // Columns 0..47 of rows 0..48 reappear at columns 200..247 of rows 300..348.
  EXPECT_TRUE(PageIs(display_, PatternWith({200, 300, 48, 49}, ScreenColour)));
}

// Where blocks land, for every store and both directions.
struct Placement {
  const char* name;
  // x and y are pixels; width and total are groups of 8 pixels, with total covering all rows
  // together.
  int x, y, width, total;
};

// Several rows touch a limit exactly. BottomRightCorner ends at 592 + 48 = 640 and 431 + 49 = 480,
// x 639 drops to 632 for the last group of a row, and WholeStore is 53 groups by 256 rows = 13568.
const Placement kPlacements[] = {
    {"Origin", 0, 0, 6, 294},
    {"RightEdgeEndsAtColumn639", 592, 100, 6, 294},
    {"BottomRow472", 0, 424, 6, 294},
    {"BottomRightCorner", 592, 431, 6, 294},
    {"X37StartsAtColumn32", 37, 20, 6, 294},
    {"X599StartsAtColumn592", 599, 0, 6, 294},
    {"Largest", 256, 176, 16, 2064},
    {"FullWidthRows", 0, 300, 80, 160},
    {"SingleGroupInLastCorner", 639, 479, 1, 1},
    {"WholeStore", 0, 0, 53, 13568},
};

// Declared beside Placement so that gtest finds it by argument-dependent lookup; otherwise a
// failure would show the struct as raw bytes.
void PrintTo(const Placement& p, std::ostream* os) {
  *os << p.name << " (x " << p.x << ", y " << p.y << ", width " << p.width << ", total " << p.total
      << ")";
}

class PlacementTest : public BlockStoreTest,
                      public ::testing::WithParamInterface<std::tuple<Placement, Store>> {};

TEST_P(PlacementTest, SaveCopiesTheAreaIntoTheStorePackedAndNothingElse) {
  const auto& [p, store] = GetParam();
  const Area area = AreaOf(p.x, p.y, p.width, p.total);
  const size_t base = StoreByte(store);
  const size_t used = static_cast<size_t>(p.total) * 8;
  const std::vector<uint8_t> before = Snapshot();

  CopyBlock(display_, store, Direction::kToStore, p.x, p.y, p.width, p.total);

  EXPECT_TRUE(PageIs(display_, ScreenColour)) << "a save changed the screen";
  const size_t row_bytes = static_cast<size_t>(area.columns);
  // The store is packed: rows follow each other with no gap, whatever the screen's width. With 48
  // columns, byte 50 of the block is column 2 of row 1.
  EXPECT_TRUE(BytesAre(display_, base, base + used, [&](size_t i) {
    const size_t j = i - base;
    return ScreenColour(area.left + static_cast<int>(j % row_bytes),
                        area.top + static_cast<int>(j / row_bytes));
  }));
  auto unchanged = [&](size_t i) { return before[i]; };
  // For the piece store this range is empty, as its base equals kPageBytes. For the background
  // store it spans the whole piece store.
  EXPECT_TRUE(BytesAre(display_, kPageBytes, base, unchanged)) << "below the block in memory";
  EXPECT_TRUE(BytesAre(display_, base + used, kDisplayBytes, unchanged))
      << "above the block in memory";
}

// The store is not filled by a save first. It still holds the hidden pattern, whose values of 128
// and up cannot be mistaken for screen colours 0 to 15.
TEST_P(PlacementTest, DrawCopiesTheStoreOntoTheAreaOnly) {
  const auto& [p, store] = GetParam();
  const Area area = AreaOf(p.x, p.y, p.width, p.total);
  const size_t base = StoreByte(store);
  const std::vector<uint8_t> before = Snapshot();
  const uint64_t generation = display_.generation();

  CopyBlock(display_, store, Direction::kToScreen, p.x, p.y, p.width, p.total);

  EXPECT_TRUE(PageIs(display_, PatternWith(area, [&](int dx, int dy) {
                       return before[base + static_cast<size_t>(dy * area.columns + dx)];
                     })));
  EXPECT_TRUE(BytesAre(display_, kPageBytes, kDisplayBytes, [&](size_t i) { return before[i]; }))
      << "a draw changed the hidden memory";
  // Only growth is required, so the number of steps a draw adds to the generation is left open.
  EXPECT_GT(display_.generation(), generation) << "a draw must tell the presenter";
}

INSTANTIATE_TEST_SUITE_P(BlockStore, PlacementTest,
                         ::testing::Combine(::testing::ValuesIn(kPlacements),
                                            ::testing::Values(Store::kPiece, Store::kBackground)),
                         [](const auto& info) {
                           // Gives names such as OriginPiece. The store suffix keeps them unique,
                           // since each placement runs once per store.
                           return std::string(std::get<0>(info.param).name) +
                                  StoreName(std::get<1>(info.param));
                         });

TEST_F(BlockStoreTest, BackgroundComesBackAfterOverdraw) {
  const Placement cases[] = {{"", 96, 120, 6, 294}, {"", 37, 0, 16, 2064}, {"", 592, 431, 6, 294}};
  for (const Placement& p : cases) {
    SCOPED_TRACE(::testing::Message() << "x " << p.x << " y " << p.y << " width " << p.width);
    const Area a = AreaOf(p.x, p.y, p.width, p.total);
    const std::vector<uint8_t> before = Snapshot();
    CopyBlock(display_, Store::kBackground, Direction::kToStore, p.x, p.y, p.width, p.total);
    // The corners passed are the block's last column and row, hence the -1: the first case fills
    // 96..143 by 120..168.
    display_.FillBox(a.left, a.top, a.left + a.columns - 1, a.top + a.rows - 1, 12);
    // Stops the test here if nothing was overdrawn, because the comparison after the restore would
    // then pass even if the restore did nothing.
    ASSERT_FALSE(PageIs(display_, ScreenColour)) << "the overdraw should show";
    CopyBlock(display_, Store::kBackground, Direction::kToScreen, p.x, p.y, p.width, p.total);
    EXPECT_TRUE(PageIs(display_, ScreenColour));
    EXPECT_TRUE(BytesAre(display_, kPieceStoreByte, kPieceStoreByte + kStoreBytes, [&](size_t i) {
      return before[i];
    })) << "the piece store changed";
  }
}

class StoreTest : public BlockStoreTest, public ::testing::WithParamInterface<Store> {};

TEST_P(StoreTest, ShorterSaveReplacesOnlyItsOwnGroups) {
  const Store store = GetParam();
  const size_t base = StoreByte(store);
  CopyBlock(display_, store, Direction::kToStore, 0, 0, 16, 2064);    // 128 x 129 from (0, 0)
  CopyBlock(display_, store, Direction::kToStore, 320, 200, 6, 294);  // 48 x 49 from (320, 200)

  EXPECT_TRUE(BytesAre(display_, base, base + 294 * 8, [&](size_t i) {
    const int j = static_cast<int>(i - base);
    return ScreenColour(320 + j % 48, 200 + j / 48);
  })) << "groups 0..293 hold the second block";
  // The index still counts from the store's base, as the first block was laid out from there. Byte
  // 294 * 8 = 2352 is therefore column 48 of row 18 in its 128-pixel rows.
  EXPECT_TRUE(BytesAre(display_, base + 294 * 8, base + 2064 * 8, [&](size_t i) {
    const int j = static_cast<int>(i - base);
    return ScreenColour(j % 128, j / 128);
  })) << "groups 294..2063 still hold the first block";
  EXPECT_TRUE(BytesAre(display_, base + 2064 * 8, base + kStoreBytes, HiddenByte))
      << "groups past 2063 were never written";

  // A 294-group draw lays out groups 0..293 only, six to a row.
  CopyBlock(display_, store, Direction::kToScreen, 104, 64, 6, 294);
  EXPECT_TRUE(PageIs(display_, PatternWith({104, 64, 48, 49}, [](int dx, int dy) {
                       return ScreenColour(320 + dx, 200 + dy);
                     })));
}

TEST_P(StoreTest, TheOtherStoreDoesNotDisturbIt) {
  // Both stores filled to their last group from different places, this one first.
  const Store store = GetParam();
  const Store other = store == Store::kPiece ? Store::kBackground : Store::kPiece;
  // 53 groups by 256 rows use all 13568 groups. The area of 424 by 256 pixels also fits the screen
  // from (200, 200), ending at 624 and 456.
  CopyBlock(display_, store, Direction::kToStore, 200, 200, 53, 13568);
  CopyBlock(display_, other, Direction::kToStore, 0, 0, 53, 13568);
  EXPECT_TRUE(PageIs(display_, ScreenColour)) << "saves changed the screen";

  // This store is read back only after the other was filled, so any byte the second save spilled
  // into it would appear on screen.
  CopyBlock(display_, store, Direction::kToScreen, 0, 0, 53, 13568);
  EXPECT_TRUE(PageIs(display_, PatternWith({0, 0, 424, 256}, [](int dx, int dy) {
                       return ScreenColour(200 + dx, 200 + dy);
                     })));
}

INSTANTIATE_TEST_SUITE_P(BlockStore, StoreTest,
                         ::testing::Values(Store::kPiece, Store::kBackground),
                         [](const auto& info) { return std::string(StoreName(info.param)); });

// Arguments outside the limits: the whole call is refused.
struct Refused {
  const char* name;
  int x, y, width, total;
};

// Rows are chosen to get past a partial check. In TotalNegativeBothNegative, -294 / -6 is a
// plausible 49 rows; 64 * 213 = 13632 fits the screen but exceeds the store; x 600 starts at group
// 75, and 75 + 6 passes the 80 in a row. The INT_MAX rows would overflow a careless int sum or
// product.
const Refused kRefused[] = {
    {"NegativeX", -1, 0, 6, 294},
    {"NegativeXByAGroup", -8, 0, 6, 294},
    {"NegativeY", 0, -1, 6, 294},
    {"WidthZero", 0, 0, 0, 294},
    {"WidthNegative", 0, 0, -6, 294},
    {"TotalZero", 0, 0, 6, 0},
    {"TotalNegative", 0, 0, 6, -294},
    {"TotalNegativeBothNegative", 0, 0, -6, -294},
    {"TotalNotAMultipleOfWidth", 0, 0, 6, 295},
    {"TotalSmallerThanWidth", 0, 0, 6, 5},
    {"TotalPastTheStore", 0, 0, 64, 13632},
    {"TotalPastTheStoreByARow", 0, 0, 53, 13621},
    {"PastTheRightEdge", 600, 0, 6, 294},
    {"WiderThanTheScreen", 0, 0, 81, 162},
    {"PastTheBottomEdge", 0, 432, 6, 294},
    {"BelowTheScreen", 0, 480, 1, 1},
    {"HugeX", INT_MAX, 0, 6, 294},
    {"HugeY", 0, INT_MAX, 6, 294},
    {"HugeWidth", 8, 0, INT_MAX, 294},
    {"HugeTotal", 0, 0, 1, INT_MAX},
    {"LowestEverything", INT_MIN, INT_MIN, INT_MIN, INT_MIN},
};

void PrintTo(const Refused& r, std::ostream* os) {
  *os << r.name << " (x " << r.x << ", y " << r.y << ", width " << r.width << ", total " << r.total
      << ")";
}

class RefusedTest
    : public BlockStoreTest,
      public ::testing::WithParamInterface<std::tuple<Refused, std::tuple<Store, Direction>>> {};

// AreaOf is not used here, since it would divide by zero for WidthZero. The whole memory is
// compared instead, and the generation must stand still even for a refused draw.
TEST_P(RefusedTest, ChangesNothingAnywhere) {
  const auto& [r, op] = GetParam();
  const auto& [store, direction] = op;
  const std::vector<uint8_t> before = Snapshot();
  const uint64_t generation = display_.generation();

  CopyBlock(display_, store, direction, r.x, r.y, r.width, r.total);

  EXPECT_EQ(0, std::memcmp(before.data(), display_.memory(), before.size()));
  EXPECT_EQ(display_.generation(), generation);
}

INSTANTIATE_TEST_SUITE_P(
    BlockStore, RefusedTest,
    ::testing::Combine(::testing::ValuesIn(kRefused),
                       ::testing::Values(std::tuple{Store::kPiece, Direction::kToStore},
                                         std::tuple{Store::kPiece, Direction::kToScreen},
                                         std::tuple{Store::kBackground, Direction::kToStore},
                                         std::tuple{Store::kBackground, Direction::kToScreen})),
    [](const auto& info) {
      // The parameter is nested: the row first, then a store and direction pair, giving names such
      // as HugeXPieceSave.
      const auto& op = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + StoreName(std::get<0>(op)) +
             (std::get<1>(op) == Direction::kToStore ? "Save" : "Draw");
    });

// Drawing right after a restore comes out as it would with no save and restore at all.
TEST(BlockStoreDrawing, FillAndBoxAfterRestoreMatchAFreshDisplay) {
  // Both displays get the same scene and the same later drawing, so the save and restore on one of
  // them is the only difference in their histories.
  auto scene = [](Display& d) {
    d.EnterGraphicsMode();
    d.DrawBox(100, 100, 300, 250, 4);
    d.FillBox(20, 20, 60, 60, 9);
  };
  auto drawing = [](Display& d) {
    d.FillRegion(150, 150, 2, 4);
    d.DrawBox(90, 120, 400, 200, -1, 0xF0F0);
  };
  Display restored;
  Display fresh;
  scene(restored);
  scene(fresh);
  // Covers 96..223 by 96..224, which includes the box's top left corner at (100, 100) and the
  // fill's start at (150, 150).
  CopyBlock(restored, Store::kBackground, Direction::kToStore, 96, 96, 16, 2064);
  CopyBlock(restored, Store::kBackground, Direction::kToScreen, 96, 96, 16, 2064);
  drawing(restored);
  drawing(fresh);

  // Only the visible page is compared, because the save wrote to the hidden background store of
  // one display alone.
  EXPECT_EQ(0, std::memcmp(restored.memory(), fresh.memory(), kPageBytes));
  EXPECT_EQ(restored.drawColour(), fresh.drawColour());
  // Two displays on which the fill drew nothing would also match, so this check keeps the
  // comparison meaningful.
  EXPECT_NE(restored.pixel(150, 150), 0) << "the fill should have drawn something";
}

}  // namespace
}  // namespace zp
