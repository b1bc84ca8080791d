// Tests of the text services: font, colours, cursor, line output, scrolling and composing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/display.h"

namespace zp {
namespace {

// A glyph is 16 bytes, one for each pixel row from the top.
constexpr int kGlyphRows = 16;
// The visible page takes one byte per pixel; display memory goes on beyond it, up to
// kDisplayBytes.
constexpr int kPage = kScreenWidth * kScreenHeight;

// Bit 7 is the leftmost pixel, so x must be 0 to 7. The ninth column of a text cell is not in the
// font and is worked out when composing.
bool GlyphPixel(uint8_t ch, int x, int y) { return (Glyph(ch)[y] >> (7 - x)) & 1; }

// Counts the inked pixels of a glyph; 0 means that the character shows nothing, whatever its
// colour.
int SetPixels(uint8_t ch) {
  int n = 0;
  for (int y = 0; y < kGlyphRows; ++y) n += std::popcount(Glyph(ch)[y]);
  return n;
}

// ---- Font -----------------------------------------------------------------------------------

TEST(Font, LetterAIsAnA) {
  const uint8_t* a = Glyph('A');
  int inked_rows = 0;
  for (int y = 0; y < kGlyphRows; ++y) inked_rows += a[y] != 0;
  EXPECT_GE(inked_rows, 7);
  // A narrow apex above a wider body, with a crossbar of at least five pixels.
  int first = 0;
  while (first < kGlyphRows && a[first] == 0) ++first;
  // Stops here when the glyph is blank, since a[first] would then be read past its sixteen rows.
  ASSERT_LT(first, kGlyphRows);
  EXPECT_LE(std::popcount(a[first]), 2);
  EXPECT_TRUE(
      std::any_of(a + first, a + kGlyphRows, [](uint8_t row) { return std::popcount(row) >= 5; }));
  // Mirror-symmetric within its seven-pixel body (columns 0..6).
  for (int y = 0; y < kGlyphRows; ++y) {
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(GlyphPixel('A', x, y), GlyphPixel('A', 6 - x, y)) << "row " << y << " col " << x;
    }
  }
}

struct WholeGlyphCase {
  uint8_t ch;
  uint8_t every_row;
};

TEST(Font, BlankAndSolidGlyphs) {
  const WholeGlyphCase cases[] = {{' ', 0x00}, {0x00, 0x00}, {0xFF, 0x00}, {0xDB, 0xFF}};
  for (const auto& c : cases) {
    for (int y = 0; y < kGlyphRows; ++y) {
      EXPECT_EQ(Glyph(c.ch)[y], c.every_row)
          << "char 0x" << std::hex << int{c.ch} << " row " << std::dec << y;
    }
  }
}

TEST(Font, PrintableAsciiGlyphsAreInkedAndDistinct) {
  std::set<std::vector<uint8_t>> seen;
  // The range starts after the space, whose glyph is blank and would fail the ink check.
  for (int c = 0x21; c <= 0x7E; ++c) {
    const uint8_t* g = Glyph(static_cast<uint8_t>(c));
    EXPECT_GT(SetPixels(static_cast<uint8_t>(c)), 0) << "char " << char(c);
    // The set compares the sixteen bytes themselves, not pointers; insert reports false when an
    // equal glyph is already in it.
    EXPECT_TRUE(seen.insert(std::vector<uint8_t>(g, g + kGlyphRows)).second)
        << "char " << char(c) << " has the same glyph as an earlier one";
  }
}

TEST(Font, LineDrawingGlyphsHaveTheirShape) {
  // 0xC4 is one full-width horizontal line; 0xB3 one vertical line through every row.
  int full_rows = 0;
  for (int y = 0; y < kGlyphRows; ++y) {
    const uint8_t row = Glyph(0xC4)[y];
    EXPECT_TRUE(row == 0x00 || row == 0xFF) << "row " << y;
    full_rows += row == 0xFF;
  }
  EXPECT_EQ(full_rows, 1);
  for (int y = 0; y < kGlyphRows; ++y) {
    // Without this check a blank glyph would pass, as all its rows are equal too.
    EXPECT_NE(Glyph(0xB3)[y], 0) << "row " << y;
    EXPECT_EQ(Glyph(0xB3)[y], Glyph(0xB3)[0]) << "row " << y;
  }
}

// ---- Text mode ------------------------------------------------------------------------------

class TextScreen : public ::testing::Test {
 protected:
  // The output starts filled with a colour that is not black, so a pixel that composing fails to
  // write does not pass for background.
  TextScreen() : out_(kTextPixelWidth * kTextPixelHeight, 0x123456) { d_.EnterTextMode(); }

  // WriteLine also ends the line: the cursor goes to column 1 of the next row, and a write on the
  // bottom row scrolls the whole screen up. Tests that need text to stay in place therefore write
  // no lower than row 24.
  void Write(int row, int column, const std::string& s) {
    d_.PlaceCursor(row, column);
    d_.WriteLine(s);
  }
  void Compose(bool blink_visible) { ComposeText(d_, blink_visible, out_.data()); }
  uint32_t Out(int x, int y) const { return out_[static_cast<size_t>(y * kTextPixelWidth + x)]; }
  // Output pixel of native pixel (x 0..8, y 0..15) of a cell, checking both doubled copies.
  uint32_t CellPixel(int row, int column, int x, int y) const {
    // A cell is nine native pixels wide, each doubled sideways to make 18, and 16 rows high
    // without doubling. Cell (3, 5) thus starts at x = 72, y = 32.
    const int ox = 18 * (column - 1) + 2 * x;
    const int oy = 16 * (row - 1) + y;
    EXPECT_EQ(Out(ox, oy), Out(ox + 1, oy)) << "pixel not doubled at " << ox << "," << oy;
    return Out(ox, oy);
  }
  std::string RowText(int row) const {
    std::string s;
    for (int c = 1; c <= kTextColumns; ++c) s += static_cast<char>(d_.cell(row, c).ch);
    return s;
  }
  // Blank means a space with attribute 0x07, as on a fresh screen; a space in another colour does
  // not count.
  bool RowBlank(int row) const {
    for (int c = 1; c <= kTextColumns; ++c) {
      const TextCell& cell = d_.cell(row, c);
      if (cell.ch != ' ' || cell.attr != 0x07) return false;
    }
    return true;
  }

  Display d_;
  std::vector<uint32_t> out_;
};

TEST_F(TextScreen, TitleLandsInItsCellsWithItsAttribute) {
  const uint64_t before = d_.generation();
  d_.SetTextColour(17);
  Write(11, 14, "TITLE");
  EXPECT_GT(d_.generation(), before);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d_.cell(11, 14 + i).ch, static_cast<uint8_t>("TITLE"[i]));
    // Colour 17 is 16 + 1: the 16 becomes the blink bit 0x80 and the 1 stays as the foreground.
    EXPECT_EQ(d_.cell(11, 14 + i).attr, 0x81);
  }
  // Neighbours untouched.
  const std::pair<int, int> neighbours[] = {{11, 13}, {11, 19}, {10, 14}, {12, 14}};
  for (const auto& [r, c] : neighbours) {
    EXPECT_EQ(d_.cell(r, c).ch, ' ') << r << "," << c;
    EXPECT_EQ(d_.cell(r, c).attr, 0x07) << r << "," << c;
  }
  EXPECT_EQ(d_.cursorRow(), 12);
  EXPECT_EQ(d_.cursorColumn(), 1);
}

// The colour asked for, the value textColour() then returns, and the attribute byte written to the
// cell.
struct ColourCase {
  int colour;
  int stored;
  uint8_t attr;
};

TEST_F(TextScreen, TextColourSetsForegroundAndBlink) {
  // Only the low five bits of the colour are kept, so 47 is stored as 15 and -1 as 31. Bit 4 of
  // the stored value becomes bit 7 of the attribute: 16 gives 0x80 and 31 gives 0x8F.
  const ColourCase cases[] = {{0, 0, 0x00},   {7, 7, 0x07},   {15, 15, 0x0F}, {16, 16, 0x80},
                              {17, 17, 0x81}, {31, 31, 0x8F}, {32, 0, 0x00},  {47, 15, 0x0F},
                              {49, 17, 0x81}, {-1, 31, 0x8F}};
  for (const auto& c : cases) {
    d_.SetTextColour(c.colour);
    EXPECT_EQ(d_.textColour(), c.stored) << "colour " << c.colour;
    Write(3, 1, "x");
    EXPECT_EQ(d_.cell(3, 1).attr, c.attr) << "colour " << c.colour;
  }
}

TEST_F(TextScreen, EnterTextModeAgainKeepsTheScreen) {
  d_.SetTextColour(20);
  Write(5, 7, "KEEP");
  d_.PlaceCursor(9, 3);
  // The display is already in text mode, so this must neither clear the screen nor reset the
  // cursor or the colour.
  d_.EnterTextMode();
  EXPECT_EQ(RowText(5).substr(6, 4), "KEEP");
  EXPECT_EQ(d_.cell(5, 7).attr, 0x84);
  EXPECT_EQ(d_.cursorRow(), 9);
  EXPECT_EQ(d_.cursorColumn(), 3);
  EXPECT_EQ(d_.textColour(), 20);
}

TEST_F(TextScreen, LongLineWrapsToTheNextRow) {
  const std::string line(45, 'w');
  Write(1, 1, line);
  EXPECT_EQ(RowText(1), std::string(40, 'w'));
  EXPECT_EQ(RowText(2), std::string(5, 'w') + std::string(35, ' '));
  // The wrap takes the cursor from row 1 to row 2, and the line end takes it on to row 3.
  EXPECT_EQ(d_.cursorRow(), 3);
  EXPECT_EQ(d_.cursorColumn(), 1);
}

TEST_F(TextScreen, LineFillingTheRowExactlyTakesOneRow) {
  Write(4, 1, std::string(40, 'f'));
  EXPECT_EQ(RowText(4), std::string(40, 'f'));
  EXPECT_TRUE(RowBlank(5));
  // A full row does not wrap by itself; the wrap waits for a 41st character. Otherwise the line
  // end would leave an empty row and the cursor would be on row 6.
  EXPECT_EQ(d_.cursorRow(), 5);
  EXPECT_EQ(d_.cursorColumn(), 1);
}

TEST_F(TextScreen, WritingPastTheLastRowScrollsUp) {
  // The 25 lines fill the screen, and the end of the last one causes the single scroll.
  for (int i = 0; i < kTextRows; ++i) d_.WriteLine(std::string(1, static_cast<char>('A' + i)));
  // Line 'A' scrolled off the top; 'B' is now on row 1, 'Y' on row 24; row 25 is blank.
  for (int row = 1; row < kTextRows; ++row) {
    EXPECT_EQ(d_.cell(row, 1).ch, static_cast<uint8_t>('A' + row)) << "row " << row;
  }
  EXPECT_TRUE(RowBlank(kTextRows));
  EXPECT_EQ(d_.cursorRow(), kTextRows);
  EXPECT_EQ(d_.cursorColumn(), 1);
}

TEST_F(TextScreen, WrapOnTheLastRowScrollsBeforeContinuing) {
  Write(25, 38, "ABCDE");
  // "ABC" filled row 25; "DE" needed a new row (one scroll), the line end another.
  EXPECT_EQ(RowText(23).substr(37), "ABC");
  // "ABC" was moved up twice, from row 25 to 23, and "DE" once, from 25 to 24. The space after it
  // shows that the row exposed by the scroll was cleared.
  EXPECT_EQ(RowText(24).substr(0, 3), "DE ");
  EXPECT_TRUE(RowBlank(25));
  EXPECT_EQ(d_.cursorRow(), 25);
  EXPECT_EQ(d_.cursorColumn(), 1);
}

struct CursorCase {
  bool graphics;
  int row, column;
  int want_row, want_column;
};

TEST(Cursor, PlaceCursorClampsToTheModesGrid) {
  // The text grid is 25 rows by 40 columns and the graphics grid 30 by 80, both counted from 1.
  // The cell (26, 41) is therefore clamped in text mode and kept in graphics.
  const CursorCase cases[] = {
      {false, 11, 14, 11, 14},          {false, 0, 0, 1, 1},
      {false, 26, 41, 25, 40},          {false, -5, 100, 1, 40},
      {false, INT_MAX, INT_MIN, 25, 1}, {true, 30, 80, 30, 80},
      {true, 31, 81, 30, 80},           {true, 0, -1, 1, 1},
      {true, 26, 41, 26, 41},
  };
  for (const auto& c : cases) {
    Display d;
    if (c.graphics) {
      d.EnterGraphicsMode();
    } else {
      d.EnterTextMode();
    }
    d.PlaceCursor(c.row, c.column);
    EXPECT_EQ(d.cursorRow(), c.want_row) << c.row << "," << c.column << " graphics " << c.graphics;
    EXPECT_EQ(d.cursorColumn(), c.want_column)
        << c.row << "," << c.column << " graphics " << c.graphics;
  }
  Display none;
  // Before a mode is chosen, the text grid's limits apply.
  none.PlaceCursor(100, 100);
  EXPECT_EQ(none.cursorRow(), 25);
  EXPECT_EQ(none.cursorColumn(), 40);
}

TEST_F(TextScreen, CellClampsIntoTheScreen) {
  Write(1, 1, "a");
  Write(1, 40, "b");
  // Row 24 is used because a line written on row 25 would scroll "a" and "b" out of their places.
  Write(24, 1, "c");
  Write(24, 40, "d");
  EXPECT_EQ(d_.cell(0, 0).ch, 'a');
  EXPECT_EQ(d_.cell(-9, 99).ch, 'b');
  EXPECT_EQ(d_.cell(24, INT_MIN).ch, 'c');
  // cell() returns a reference, so equal addresses prove that both calls reach the same cell, even
  // though the bottom row is blank.
  EXPECT_EQ(&d_.cell(99, 99), &d_.cell(25, 40));
}

// ---- Blinking -------------------------------------------------------------------------------

struct BlinkCase {
  int colour;
  uint8_t ch;
  bool blinking;
};

TEST_F(TextScreen, AnyBlinkingNeedsAVisibleBlinkingCharacter) {
  // Blinking needs both the blink bit and a glyph with ink: colour 20 with a space or 0x00 shows
  // nothing to blink, and colour 4 has no blink bit. Colour 63 is reduced to 31, which blinks.
  const BlinkCase cases[] = {
      {20, 'B', true},   {16 + 15, 0xDB, true}, {20, ' ', false},
      {20, 0x00, false}, {4, 'B', false},       {31 + 32, 'B', true},
  };
  for (const auto& c : cases) {
    // A fresh display for each case keeps a blinking character of one case from answering for the
    // next.
    Display d;
    d.EnterTextMode();
    EXPECT_FALSE(d.anyBlinking());
    d.SetTextColour(c.colour);
    d.PlaceCursor(7, 7);
    d.WriteLine(std::string(1, static_cast<char>(c.ch)));
    EXPECT_EQ(d.anyBlinking(), c.blinking) << "colour " << c.colour << " char " << int{c.ch};
  }
}

TEST_F(TextScreen, AnyBlinkingIsFalseOutsideTextMode) {
  d_.SetTextColour(20);
  Write(2, 2, "B");
  // Must hold first, or the false below would not show that the mode switch caused it.
  ASSERT_TRUE(d_.anyBlinking());
  d_.EnterGraphicsMode();
  EXPECT_FALSE(d_.anyBlinking());
}

TEST(Blinking, TheBlinkingRowsFollowEveryChangeOfTheScreen) {
  // Random text work, asked at random moments (the answer is kept between changes), against a
  // look at every cell.
  std::mt19937 rng(41);
  Display d;
  d.EnterTextMode();
  // The pixel rows of the text rows holding a visible blinking character.
  const auto scan = [&d] {
    // The expected answer, worked out afresh from the cells each time, with nothing kept from one
    // call to the next.
    std::set<int> rows;
    if (d.mode() != DisplayMode::kText) return rows;
    for (int row = 1; row <= kTextRows; ++row) {
      for (int column = 1; column <= kTextColumns; ++column) {
        const TextCell& c = d.cell(row, column);
        if ((c.attr & 0x80) != 0 && SetPixels(c.ch) > 0) {
          // A text row covers 16 pixel rows, so text row 3 adds 32 to 47.
          for (int y = kGlyphRows * (row - 1); y < kGlyphRows * row; ++y) rows.insert(y);
        }
      }
    }
    return rows;
  };
  // Inked and blank characters are mixed, so that writing a blank over the last blinking character
  // of a row can also end its blinking.
  const char chars[] = {'B', ' ', '\0', 'x', static_cast<char>(0xDB), static_cast<char>(0xFF)};
  for (int step = 0; step < 4000; ++step) {
    switch (rng() % 10) {
      case 0:
        d.ClearScreen();
        break;
      case 1:
        d.EnterGraphicsMode();
        break;
      case 2:
        d.EnterTextMode();
        break;
      case 3:
        d.PlaceCursor(25, static_cast<int>(rng() % 40) + 1);
        break;  // writing scrolls
      default: {
        d.SetTextColour(static_cast<int>(rng() % 32));
        d.PlaceCursor(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 40) + 1);
        // The text may be empty; WriteLine still ends the line then, which on row 25 scrolls the
        // screen.
        std::string text(rng() % 4, ' ');
        for (char& c : text) c = chars[rng() % std::size(chars)];
        d.WriteLine(text);
      }
    }
    if (rng() % 3 == 0) continue;  // changes in a row with no question between them
    const std::set<int> rows = scan();
    ASSERT_EQ(d.anyBlinking(), !rows.empty()) << "step " << step;
    const RowBand band = d.BlinkingRows();
    ASSERT_EQ(band.empty(), rows.empty()) << "step " << step;
    if (!rows.empty()) {
      // The band reaches from the first blinking row to the last and may take in rows between them
      // that do not blink: characters on text rows 3 and 10 give 32 to 159. Only its two ends are
      // compared.
      ASSERT_EQ(band.first, *rows.begin()) << "step " << step;
      ASSERT_EQ(band.last, *rows.rbegin()) << "step " << step;
    }
  }
}

TEST_F(TextScreen, BlinkPhaseHidesOnlyBlinkingCells) {
  d_.SetTextColour(20);  // red, blinking
  Write(3, 5, "B");
  d_.SetTextColour(4);  // red, steady
  Write(3, 7, "B");
  Compose(true);
  // Copied, because the next Compose writes into the same buffer.
  const std::vector<uint32_t> shown = out_;
  Compose(false);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      // Native column 8 is the ninth, which stays background for 'B'.
      const uint32_t glyph = x < 8 && GlyphPixel('B', x, y) ? kPalette[4] : kPalette[0];
      // Blinking cell: glyph when shown, background when hidden; steady cell: glyph in both.
      EXPECT_EQ(shown[static_cast<size_t>((32 + y) * kTextPixelWidth + 72 + 2 * x)], glyph);
      // CellPixel reads the buffer as composed last, with the blink hidden.
      EXPECT_EQ(CellPixel(3, 5, x, y), kPalette[0]) << x << "," << y;
      EXPECT_EQ(CellPixel(3, 7, x, y), glyph) << x << "," << y;
    }
  }
  // Nothing outside the blinking cell differs between the two phases.
  int differing = 0;
  for (int y = 0; y < kTextPixelHeight; ++y) {
    for (int x = 0; x < kTextPixelWidth; ++x) {
      // Cell (3, 5) covers output columns 72 to 89 and rows 32 to 47.
      const bool in_blink_cell = x >= 72 && x < 90 && y >= 32 && y < 48;
      if (!in_blink_cell)
        differing += shown[static_cast<size_t>(y * kTextPixelWidth + x)] != Out(x, y);
    }
  }
  EXPECT_EQ(differing, 0);
}

// ---- Composing ------------------------------------------------------------------------------

struct NinthColumnCase {
  uint8_t ch;
  bool repeats;
};

TEST_F(TextScreen, ComposedCellsMatchTheirGlyphsAndTheNinthColumnRule) {
  // The repeat applies to 0xC0 through 0xDF. Both ends are tried, together with their outside
  // neighbours 0xBF and 0xE0; the others, 0xB1 among them, keep an empty ninth column even where
  // their glyph has ink at its right edge.
  const NinthColumnCase cases[] = {
      {0xC4, true}, {0xC0, true},  {0xDB, true},  {0xDF, true},  {'A', false},
      {'_', false}, {0xB1, false}, {0xBF, false}, {0xE0, false},
  };
  d_.SetTextColour(14);
  for (const auto& c : cases) {
    Write(6, 9, std::string(1, static_cast<char>(c.ch)));
    Compose(true);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(CellPixel(6, 9, x, y), GlyphPixel(c.ch, x, y) ? kPalette[14] : kPalette[0])
            << "char 0x" << std::hex << int{c.ch} << std::dec << " at " << x << "," << y;
      }
      // The ninth pixel copies font column 7 row by row, so even a repeating character leaves it
      // background where that column has no ink.
      const bool ninth = c.repeats && GlyphPixel(c.ch, 7, y);
      EXPECT_EQ(CellPixel(6, 9, 8, y), ninth ? kPalette[14] : kPalette[0])
          << "char 0x" << std::hex << int{c.ch} << std::dec << " row " << y;
    }
  }
  // The horizontal line joins across neighbouring cells; the underscore does not.
  Write(8, 1, "\xC4\xC4__");
  Compose(true);
  // Finds the lowest glyph row with ink in column 7, the one next to the ninth column. It returns
  // 0 when there is none, so the underscore's row is checked before its pixels are used.
  const auto ink_row = [](uint8_t ch) {
    int y = kGlyphRows - 1;
    while (y > 0 && (Glyph(ch)[y] & 1) == 0) --y;
    return y;
  };
  const int line_y = 16 * 7 + ink_row(0xC4);
  // Two cells of 18 output pixels; a gap at the ninth column would show at x = 16 and 17.
  for (int x = 0; x < 36; ++x) EXPECT_EQ(Out(x, line_y), kPalette[14]) << "x " << x;
  const int under_y = 16 * 7 + ink_row('_');
  ASSERT_TRUE(GlyphPixel('_', 7, ink_row('_')));
  // The first underscore is in column 3 and starts at x = 36. Its ninth column lies 16 pixels on,
  // and the second underscore starts 18 pixels on.
  EXPECT_EQ(Out(36 + 16, under_y), kPalette[0]);  // ninth column of the first underscore
  EXPECT_EQ(Out(36 + 18, under_y), kPalette[14]);
}

struct PlacementCase {
  int row, column;
};

TEST_F(TextScreen, CellsComposeAtTheirPixelPositions) {
  // Each case puts one full block on an otherwise blank screen; only its 18x16 pixels light.
  const PlacementCase cases[] = {{1, 1}, {1, 40}, {11, 14}, {24, 1}, {24, 40}, {13, 27}};
  for (const auto& c : cases) {
    // Removes the block of the case before, which would otherwise be counted as wrong pixels.
    d_.ClearScreen();
    d_.SetTextColour(12);
    // 0xDB repeats its last column into the ninth, so the cell lights over its full width of 18
    // pixels.
    Write(c.row, c.column, "\xDB");
    Compose(true);
    const int x0 = 18 * (c.column - 1), y0 = 16 * (c.row - 1);
    int wrong = 0;
    for (int y = 0; y < kTextPixelHeight; ++y) {
      for (int x = 0; x < kTextPixelWidth; ++x) {
        const bool inside = x >= x0 && x <= x0 + 17 && y >= y0 && y <= y0 + 15;
        wrong += Out(x, y) != (inside ? kPalette[12] : kPalette[0]);
      }
    }
    EXPECT_EQ(wrong, 0) << "cell " << c.row << "," << c.column;
  }
}

TEST_F(TextScreen, ComposeIsBlackOutsideTextMode) {
  Display none;
  ComposeText(none, true, out_.data());
  EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint32_t p) { return p == 0; }));

  // The text cells now hold blocks and the graphics page below is filled with 15, so a black
  // result shows that neither of them is drawn.
  Write(1, 1, "\xDB\xDB");
  d_.EnterGraphicsMode();
  std::fill(d_.memory(), d_.memory() + kPage, 15);
  // The first half left the buffer black; without this refill the check would pass even if Compose
  // wrote nothing.
  std::fill(out_.begin(), out_.end(), 0x123456u);
  Compose(true);
  EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint32_t p) { return p == 0; }));
}

// Any span of any pixel row, composed from the cells alone, is those pixels of the whole
// composed screen: every character (line-drawing ones with their ninth column), every
// attribute (blinking ones in both phases), spans starting and ending anywhere in a cell.
TEST_F(TextScreen, ASpanComposedFromTheCellsIsThoseOfTheWholeScreen) {
  std::mt19937 rng(44);
  auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int row = 1; row <= kTextRows; ++row) {
    std::string line;
    for (int column = 1; column <= kTextColumns; ++column) line += static_cast<char>(any(1, 255));
    d_.SetTextColour(any(0, 31));
    // The last column of each line stays blank. The line written on row 25 scrolls the screen, so
    // the random lines end up on rows 1 to 24 above a blank bottom row.
    Write(row, 1, line.substr(0, static_cast<size_t>(kTextColumns - 1)));
  }
  std::vector<uint32_t> span(kTextPixelWidth);
  for (const bool blink_visible : {true, false}) {
    Compose(blink_visible);
    int wrong = 0;
    for (int y = 0; y < kTextPixelHeight; ++y) {
      // The whole row, then spans of random places and lengths (one pixel, within a cell,
      // across several).
      const int lengths[] = {kTextPixelWidth, 1, any(2, 17), any(18, 100), any(1, 720)};
      for (const int wanted : lengths) {
        const int count = std::min(wanted, kTextPixelWidth);
        // Chosen so that x + count never passes the right edge; a span of the full width can only
        // start at 0.
        const int x = any(0, kTextPixelWidth - count);
        // The cells, the pixel row and the blink phase are all it is given. The result starts at
        // span[0] whatever x is, hence the comparison of span[i] with pixel x + i.
        ComposeTextSpan(d_.cells().data(), blink_visible, y, x, count, span.data());
        for (int i = 0; i < count; ++i) wrong += span[static_cast<size_t>(i)] != Out(x + i, y);
      }
    }
    EXPECT_EQ(wrong, 0) << (blink_visible ? "blink shown" : "blink hidden");
  }
}

// ---- Graphics mode --------------------------------------------------------------------------

class GraphicsText : public ::testing::Test {
 protected:
  GraphicsText() { d_.EnterGraphicsMode(); }
  // Number of visible pixels outside the given cell that are not `outside`.
  int StrayPixels(int row, int column, uint8_t outside) const {
    int n = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // Graphics cells are 8 by 16 pixels, with no ninth column and no doubling. The division
        // gives indexes from 0, while rows and columns count from 1.
        const bool in_cell = x / 8 == column - 1 && y / 16 == row - 1;
        if (!in_cell && d_.pixel(x, y) != outside) ++n;
      }
    }
    return n;
  }
  // Checks the background as well as the ink: pixels of the cell outside the glyph must be 0.
  void ExpectGlyphAt(int row, int column, uint8_t ch, uint8_t colour) const {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(d_.pixel(8 * (column - 1) + x, 16 * (row - 1) + y),
                  GlyphPixel(ch, x, y) ? colour : 0)
            << "char " << int{ch} << " cell " << row << "," << column << " at " << x << "," << y;
      }
    }
  }

  Display d_;
};

TEST_F(GraphicsText, WriteLineDrawsTheGlyphAtTheCursorCell) {
  // Row 29 is the lowest used, since the line end on row 30 would move the glyph up.
  const PlacementCase cases[] = {{5, 10}, {1, 1}, {29, 80}, {12, 33}};
  for (const auto& c : cases) {
    // Entering the mode again must clear the page, or the glyph of the case before would count as
    // stray pixels.
    d_.EnterGraphicsMode();
    const uint64_t before = d_.generation();
    d_.PlaceCursor(c.row, c.column);
    d_.WriteLine("A");
    EXPECT_GT(d_.generation(), before);
    ExpectGlyphAt(c.row, c.column, 'A', 15);
    EXPECT_EQ(StrayPixels(c.row, c.column, 0), 0) << "cell " << c.row << "," << c.column;
    EXPECT_EQ(d_.cursorRow(), c.row + 1);
    EXPECT_EQ(d_.cursorColumn(), 1);
  }
}

TEST_F(GraphicsText, WriteLineClearsTheWholeCellBehindTheGlyph) {
  // The page is filled with a colour other than 0, so that a cell pixel left unwritten would show.
  std::fill(d_.memory(), d_.memory() + kPage, 3);
  d_.touch();
  d_.PlaceCursor(7, 20);
  d_.WriteLine("x");
  ExpectGlyphAt(7, 20, 'x', 15);
  EXPECT_EQ(StrayPixels(7, 20, 3), 0);
}

TEST_F(GraphicsText, ScrollMovesThePageUpOneTextRow) {
  d_.PlaceCursor(30, 1);
  d_.WriteLine("A");  // drawn on row 30, then the line end scrolls it to row 29
  ExpectGlyphAt(29, 1, 'A', 15);
  // No stray pixels also means that the scroll left no copy of the glyph on row 30.
  EXPECT_EQ(StrayPixels(29, 1, 0), 0);
  EXPECT_EQ(d_.cursorRow(), 30);
  EXPECT_EQ(d_.cursorColumn(), 1);
}

TEST_F(GraphicsText, WritingNeverReachesBeyondTheVisiblePage) {
  uint8_t* mem = d_.memory();
  // A marker pattern fills the memory behind the visible page; a write or a scroll running past
  // the end of the page would change or carry it.
  std::fill(mem + kPage, mem + kDisplayBytes, 0xAA);
  const std::string block(200, '\xDB');
  d_.PlaceCursor(99, 99);  // the bottom right cell
  for (int i = 0; i < 3; ++i) d_.WriteLine(block);
  d_.PlaceCursor(30, 1);
  d_.WriteLine(block);
  EXPECT_TRUE(std::all_of(mem + kPage, mem + kDisplayBytes, [](uint8_t b) { return b == 0xAA; }));
  // The last line, 200 = 80 + 80 + 40 cells, now fills rows 27 and 28 and half of row 29,
  // above the blank bottom row.
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 16 * 26; y < kScreenHeight; ++y) {
      // The line starts on row 30 and scrolls three times, twice for its wraps and once for its
      // end. Its first 80 cells thus end on row 27, the next 80 on row 28 and the last 40 on row
      // 29, which is pixel rows 416 to 463.
      const bool block_pixel = y < 16 * 28 || (y < 16 * 29 && x < 8 * 40);
      ASSERT_EQ(d_.pixel(x, y), block_pixel ? 15 : 0) << x << "," << y;
    }
  }
}

TEST(NoMode, WriteLineMovesTheCursorButShowsNothing) {
  Display d;
  d.WriteLine("hello");
  EXPECT_EQ(d.cursorRow(), 2);
  EXPECT_EQ(d.cursorColumn(), 1);
  EXPECT_TRUE(
      std::all_of(d.memory(), d.memory() + kDisplayBytes, [](uint8_t b) { return b == 0; }));
  // Each line of 50 takes two rows of 40 columns, so 30 of them run far past the bottom and the
  // cursor has to stop at row 25.
  for (int i = 0; i < 30; ++i) d.WriteLine(std::string(50, 'z'));
  EXPECT_EQ(d.cursorRow(), 25);
  EXPECT_TRUE(
      std::all_of(d.memory(), d.memory() + kDisplayBytes, [](uint8_t b) { return b == 0; }));
  // The text does not reach the cells either, although the cursor moved as if it had been written.
  EXPECT_NE(d.cell(1, 1).ch, 'z');
}

}  // namespace
}  // namespace zp
