// The display adapter: text mode cells, graphics display memory and the drawing services.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/zeroed_block.h"

namespace zp {

// Display memory: kDisplayBytes bytes, all 0 when made (a spare block is taken when there is one).
using DisplayMemory = ZeroedBlock<static_cast<size_t>(kDisplayBytes)>;

enum class DisplayMode { kNone, kText, kGraphics };

// One text cell: a character (code page 437 byte) and an attribute
// (bits 0-3 foreground colour, bits 4-6 background, bit 7 blink).
struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// Owns the screen state. Every drawing call clips to the visible page; none writes outside
// display memory whatever its arguments. All changes bump generation().
class Display {
 public:
  Display();

  DisplayMode mode() const { return mode_; }

  // Switches to 40x25 colour text, cleared (spaces, grey on black), cursor at 1,1, colour 7.
  // No change at all when already in text mode.
  void EnterTextMode();
  // Switches to 640x480 16-colour graphics: all display memory 0, drawing colour 15,
  // text cursor at 1,1 (of the 80x30 graphics text grid).
  void EnterGraphicsMode();
  // Whole screen to colour 0 (graphics: the visible page; text: every cell blank). Cursor to 1,1.
  void ClearScreen();

  // Colour of later text: 0..15, or 16..31 for colour c-16 blinking. Other values: c & 31.
  // The background is never changed (black).
  void SetTextColour(int c);
  // Cursor to row, column (1-based; text 1..25 x 1..40, graphics 1..30 x 1..80), clamped.
  // The cursor itself is never shown.
  void PlaceCursor(int row, int column);
  // Writes text at the cursor in the current colour, then moves to column 1 of the next row,
  // scrolling the screen up a row past the last one. Long lines wrap to the next row.
  // In graphics mode the characters are drawn into the visible page (8x16 glyphs).
  void WriteLine(std::string_view text);
  int cursorRow() const { return cursor_row_; }
  int cursorColumn() const { return cursor_col_; }
  int textColour() const { return text_colour_; }
  const TextCell& cell(int row, int column) const;  // 1-based
  // Every cell, row by row (row r, column c at (r - 1) * kTextColumns + c - 1).
  const std::array<TextCell, kTextRows * kTextColumns>& cells() const { return cells_; }
  bool anyBlinking() const;  // a visible blinking character on screen

  // Graphics display memory: kDisplayBytes palette indices; the visible page is the first
  // 640x480 (row y from y*640). The rest is never shown.
  uint8_t* memory() { return memory_.data(); }
  const uint8_t* memory() const { return memory_.data(); }
  uint8_t pixel(int x, int y) const;  // 0 outside the screen
  // Call after writing memory() directly: rows first_row..last_row of the visible page (any
  // values; clamped), columns left..right of rows top..bottom, or the whole picture.
  void touch(int first_row, int last_row) { changed(first_row, last_row); }
  void touch(int left, int top, int right, int bottom) { changed(left, top, right, bottom); }
  void touch() { changed(0, kScreenHeight); }
  uint64_t generation() const { return generation_; }
  // The pixels of the picture (640x480 in graphics, the 720x400 text screen) that may have
  // changed since the last call, as one rectangle; a switch of mode counts as the whole
  // picture, and the text mode marks whole rows.
  Rect TakeChanged();
  // The text screen's pixel rows (0..399) holding visible blinking characters; empty outside
  // the text mode.
  RowBand BlinkingRows() const;

  // Current drawing colour (15 after EnterGraphicsMode); colour arguments of -1 mean it.
  int drawColour() const { return draw_colour_; }

  // The drawing services. Coordinates are pixels, both end points included; colour -1 is the
  // current drawing colour; everything is clipped to 0..639 x 0..479.
  void DrawLine(int x1, int y1, int x2, int y2, int colour = -1);
  // Outline of the rectangle: sides bottom, top, right, left, each from its left or top end.
  // mask: one bit a pixel, most significant first, 1 draws; it runs on across the sides.
  void DrawBox(int x1, int y1, int x2, int y2, int colour = -1, uint16_t mask = 0xFFFF);
  void FillBox(int x1, int y1, int x2, int y2, int colour = -1);
  // Midpoint circle of radius r (8-connected, same radius across and down).
  void DrawCircle(int x, int y, int r, int colour = -1);
  // Arc of the same circle, counter-clockwise on screen from start to end (radians, 0 at
  // 3 o'clock, pi/2 at the top), both ends included; across 3 o'clock when end < start.
  void DrawArc(int x, int y, int r, int colour, float start, float end);
  // 4-connected flood from (x, y) over pixels not of the border colour, within the screen.
  // Nothing changes when (x, y) is off screen or has the border colour.
  void FillRegion(int x, int y, int fill, int border);

 private:
  void plot(int x, int y, int colour);  // clipped; marks nothing (callers mark their rows)
  // Marks picture rows a..b (either order, any values) as changed and bumps the generation.
  void changed(int a, int b);
  // Marks columns x1..x2 of rows y1..y2 (either order, any values) as changed, and bumps the
  // generation.
  void changed(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void putGlyph(int row, int column, uint8_t ch);
  void newLine();
  int resolve(int colour) const { return (colour < 0 ? draw_colour_ : colour) & 15; }
  int rows() const;
  int columns() const;

  DisplayMode mode_ = DisplayMode::kNone;
  DisplayMemory memory_;
  std::array<TextCell, kTextRows * kTextColumns> cells_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  int text_colour_ = 7;
  int draw_colour_ = 15;
  uint64_t generation_ = 0;
  Rect changed_;
  // BlinkingRows() as of generation blink_generation_ (every change of a cell bumps it).
  mutable uint64_t blink_generation_ = ~uint64_t{0};
  mutable RowBand blinking_rows_;
};

// The 8x16 glyph of a code page 437 character: 16 rows, bit 7 the leftmost pixel.
const uint8_t* Glyph(uint8_t ch);

// Composes the text screen as 720x400 pixels (0xRRGGBB): 9x16 cells, each glyph pixel doubled
// across; blinking characters are left out when blink_visible is false. The ninth column of
// a cell repeats the eighth for the line-drawing characters 0xC0..0xDF and is blank otherwise.
// Only the text rows that hold pixel rows of `rows` are written (all of them by default).
void ComposeText(const Display& display, bool blink_visible, uint32_t* out,
                 RowBand rows = RowBand{0, kTextPixelHeight - 1});
// Pixels x..x+count-1 of pixel row y of the text screen of `cells` (Display::cells) as
// ComposeText composes them, into out; the caller keeps within the 720x400 screen.
void ComposeTextSpan(const TextCell* cells, bool blink_visible, int y, int x, int count,
                     uint32_t* out);
// The one colour of those pixels when each cell's glyph row in them is all background or all
// foreground (or its two colours are the same) and all are one colour; else -1.
int64_t TextSpanColour(const TextCell* cells, bool blink_visible, int y, int x, int count);

}  // namespace zp
