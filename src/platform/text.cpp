// Text services of the display: colour, cursor, line output and scrolling, and the text screen.
#include "platform/display.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zp {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kCellWidth = 9;  // native pixels of a text cell across, before doubling
constexpr int kGraphicsRows = kScreenHeight / kGlyphHeight;   // 30
constexpr int kGraphicsColumns = kScreenWidth / kGlyphWidth;  // 80
constexpr uint8_t kBlinkBit = 0x80;

// The composing loops step two pixels for each native one and sixteen lines for each row, so these
// equalities keep the last cell inside the picture's line and buffer.
static_assert(kTextColumns * kCellWidth * 2 == kTextPixelWidth);
static_assert(kTextRows * kGlyphHeight == kTextPixelHeight);

// Row and column count from 1, so (1, 1) is cell 0 and (2, 1) is cell kTextColumns. Nothing is
// checked here: a 0 would wrap to a huge index, so callers clamp or test first.
size_t cellIndex(int row, int column) {
  return static_cast<size_t>(row - 1) * kTextColumns + static_cast<size_t>(column - 1);
}

// True for the characters whose glyph has no set pixel (0, space, ...).
bool blankGlyph(uint8_t ch) {
  // Built on the first call and kept, so later calls cost one lookup instead of sixteen glyph
  // rows.
  static const std::array<bool, 256> blank = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
      const uint8_t* g = Glyph(static_cast<uint8_t>(c));
      table[static_cast<size_t>(c)] =
          std::all_of(g, g + kGlyphHeight, [](uint8_t row) { return row == 0; });
    }
    return table;
  }();
  return blank[ch];
}

// The nine native pixels of one glyph row, bit 8 the leftmost. The ninth repeats the eighth
// for the line-drawing characters 0xC0..0xDF so their lines join across cells.
unsigned cellRowBits(uint8_t ch, int y) {
  const unsigned bits = Glyph(ch)[y];
  const bool line_drawing = ch >= 0xC0 && ch <= 0xDF;
  // A full row 0xFF becomes 0x1FF for character 0xC4, but 0x1FE for a letter, whose ninth pixel
  // stays background.
  return (bits << 1) | (line_drawing ? (bits & 1u) : 0u);
}

// How a cell shows: its two colours, and its glyph's rows (none while the blink hides it).
struct CellLook {
  uint32_t fg, bg;
  bool hidden;
  unsigned RowBits(uint8_t ch, int y) const { return hidden ? 0u : cellRowBits(ch, y); }
};
CellLook LookOf(const TextCell& c, bool blink_visible) {
  // The low four bits are the foreground, the next three the background, the top one the blink:
  // attribute 0x9E is colour 14 on colour 1, blinking. Only the glyph is hidden by the blink; the
  // background stays.
  return {kPalette[c.attr & 15], kPalette[(c.attr >> 4) & 7],
          (c.attr & kBlinkBit) != 0 && !blink_visible};
}

}  // namespace

int Display::rows() const { return mode_ == DisplayMode::kGraphics ? kGraphicsRows : kTextRows; }

int Display::columns() const {
  return mode_ == DisplayMode::kGraphics ? kGraphicsColumns : kTextColumns;
}

void Display::SetTextColour(int c) {
  text_colour_ = c & 31;  // nothing on screen changes: no generation bump
}

void Display::PlaceCursor(int row, int column) {
  // The limits are those of the current mode, so row 30 is kept in graphics but pulled up to
  // kTextRows otherwise.
  cursor_row_ = std::clamp(row, 1, rows());
  cursor_col_ = std::clamp(column, 1, columns());
}

const TextCell& Display::cell(int row, int column) const {
  return cells_[cellIndex(std::clamp(row, 1, kTextRows), std::clamp(column, 1, kTextColumns))];
}

bool Display::anyBlinking() const { return !BlinkingRows().empty(); }

RowBand Display::BlinkingRows() const {
  if (mode_ != DisplayMode::kText) return RowBand{};
  // Asked at every poll: the cells are looked at again only after a change.
  if (blink_generation_ == generation_) return blinking_rows_;
  // The cached band is tied to this number, so whatever writes cells_ must also raise generation_,
  // or the old band would be returned.
  blink_generation_ = generation_;
  RowBand band;
  for (int row = 1; row <= kTextRows; ++row) {
    for (int column = 1; column <= kTextColumns; ++column) {
      const TextCell& c = cells_[cellIndex(row, column)];
      // A blinking space looks the same in both phases and does not count. One visible blinking
      // character is enough, as the band takes the whole text row: row 3 adds pixel rows 32..47.
      if ((c.attr & kBlinkBit) != 0 && !blankGlyph(c.ch)) {
        band.Add(kGlyphHeight * (row - 1), kGlyphHeight * row - 1);
        break;
      }
    }
  }
  blinking_rows_ = band;
  return band;
}

void Display::putGlyph(int row, int column, uint8_t ch) {
  if (row < 1 || column < 1 || row > rows() || column > columns()) return;
  if (mode_ == DisplayMode::kText) {
    const int fg = text_colour_ & 15;
    const int blink = (text_colour_ >> 4) & 1;
    // Colour 30 splits into foreground 14 and blink 1, stored as 0x8E. The background bits are
    // left 0, so text is written over palette colour 0.
    cells_[cellIndex(row, column)] = TextCell{ch, static_cast<uint8_t>(fg | (blink << 7))};
    changed(kGlyphHeight * (row - 1), kGlyphHeight * row - 1);
  } else if (mode_ == DisplayMode::kGraphics) {
    // The whole cell is written, background pixels to 0, as the teletype output does.
    const uint8_t* glyph = Glyph(ch);
    const int x0 = kGlyphWidth * (column - 1);
    const int y0 = kGlyphHeight * (row - 1);
    const int colour = resolve(-1);
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        // Bit 7 of a glyph row is its leftmost pixel, hence the shift by 7 - x.
        plot(x0 + x, y0 + y, (glyph[y] >> (7 - x)) & 1 ? colour : 0);
      }
    }
    changed(x0, y0, x0 + kGlyphWidth - 1, y0 + kGlyphHeight - 1);
  }
  // No display mode: nothing is shown.
}

void Display::newLine() {
  cursor_col_ = 1;
  if (cursor_row_ < rows()) {
    ++cursor_row_;
    return;
  }
  // Reached on the last row, or below it if the mode now has fewer rows than when the cursor was
  // placed. The cursor stays on the last row and the contents move up instead.
  cursor_row_ = rows();
  if (mode_ == DisplayMode::kText) {
    std::copy(cells_.begin() + kTextColumns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kTextColumns, cells_.end(), TextCell{});
  } else if (mode_ == DisplayMode::kGraphics) {
    constexpr size_t kBand = static_cast<size_t>(kGlyphHeight) * kScreenWidth;
    constexpr size_t kPage = static_cast<size_t>(kScreenHeight) * kScreenWidth;
    uint8_t* page = memory_.data();
    // Source and destination overlap (464 of 480 pixel rows move up by 16), which memmove allows
    // and memcpy does not.
    std::memmove(page, page + kBand, kPage - kBand);
    std::memset(page + kPage - kBand, 0, kBand);
  } else {
    return;
  }
  changed(0, kTextPixelHeight > kScreenHeight ? kTextPixelHeight : kScreenHeight);  // all
}

void Display::WriteLine(std::string_view text) {
  // Every byte is drawn as a glyph, control codes such as 10 included. In graphics, 80 characters
  // from column 1 of row 5 leave the cursor on row 6, and 81 leave it on row 7. Empty text just
  // moves down a line.
  for (char c : text) {
    // Wraps only when another character comes: a line that exactly fills a row takes one row.
    if (cursor_col_ > columns()) newLine();
    putGlyph(cursor_row_, cursor_col_, static_cast<uint8_t>(c));
    ++cursor_col_;
  }
  newLine();
}

void ComposeText(const Display& display, bool blink_visible, uint32_t* out, RowBand rows) {
  if (out == nullptr) return;
  if (display.mode() != DisplayMode::kText) {
    std::fill(out, out + kTextPixelWidth * kTextPixelHeight, kPalette[0]);
    return;
  }
  // The band's pixel rows are inclusive and widen to whole text rows: 20..40 gives text rows 2 to
  // 3, so pixel rows 16..47 are written. out is the start of the whole picture, not of the band.
  const int first_row = std::max(1, rows.first / kGlyphHeight + 1);
  const int last_row = std::min(kTextRows, rows.last / kGlyphHeight + 1);
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= kTextColumns; ++column) {
      const TextCell& c = display.cell(row, column);
      const CellLook look = LookOf(c, blink_visible);
      const uint32_t fg = look.fg, bg = look.bg;
      for (int y = 0; y < kGlyphHeight; ++y) {
        const unsigned bits = look.RowBits(c.ch, y);
        uint32_t* px = out + static_cast<size_t>(kGlyphHeight * (row - 1) + y) * kTextPixelWidth +
                       static_cast<size_t>(2 * kCellWidth * (column - 1));
        for (int x = 0; x < kCellWidth; ++x) {
          const uint32_t colour = (bits >> (kCellWidth - 1 - x)) & 1u ? fg : bg;
          px[2 * x] = colour;
          px[2 * x + 1] = colour;
        }
      }
    }
  }
}

// x and y are picture pixels from 0, and out[0] receives pixel x. The span must stay within one
// pixel row, because a column past the last would read cells of the next text row.
void ComposeTextSpan(const TextCell* cells, bool blink_visible, int y, int x, int count,
                     uint32_t* out) {
  constexpr int kCellPixels = 2 * kCellWidth;  // each native pixel doubled across
  const TextCell* row = cells + static_cast<size_t>(y / kGlyphHeight) * kTextColumns;
  const int glyph_y = y % kGlyphHeight;
  const int end = x + count;
  for (int px = x; px < end;) {
    const int column = px / kCellPixels, cell_left = column * kCellPixels;
    // Each turn handles the part of the span inside one cell: x = 20, count = 30 is cut into
    // 20..35 in column 1 and 36..49 in column 2.
    const int stop = std::min(end, cell_left + kCellPixels);
    const TextCell& c = row[column];
    const CellLook look = LookOf(c, blink_visible);
    const uint32_t fg = look.fg, bg = look.bg;
    const unsigned bits = look.RowBits(c.ch, glyph_y);
    // Blank glyph rows and characters hidden by the blink need no test for each pixel.
    if (bits == 0) {
      std::fill(out + (px - x), out + (stop - x), bg);
      px = stop;
      continue;
    }
    for (; px < stop; ++px) {
      // Halving undoes the doubling: pixels 20 and 21 of the cell that starts at 18 both take
      // native pixel 1, which is bit 7.
      const int nx = (px - cell_left) / 2;
      out[px - x] = (bits >> (kCellWidth - 1 - nx)) & 1u ? fg : bg;
    }
  }
}

// The result is 64 bits wide so that -1 can't be mistaken for a colour. count must be at least 1,
// which HeldColour checks before calling.
int64_t TextSpanColour(const TextCell* cells, bool blink_visible, int y, int x, int count) {
  constexpr int kCellPixels = 2 * kCellWidth;
  constexpr unsigned kAllSet = (1u << kCellWidth) - 1;
  const TextCell* row = cells + static_cast<size_t>(y / kGlyphHeight) * kTextColumns;
  const int glyph_y = y % kGlyphHeight;
  int64_t colour = -1;
  // The last pixel is x + count - 1, so 18 pixels from 0 look at column 0 alone.
  for (int column = x / kCellPixels; column <= (x + count - 1) / kCellPixels; ++column) {
    const TextCell& c = row[column];
    const CellLook look = LookOf(c, blink_visible);
    const uint32_t fg = look.fg, bg = look.bg;
    const unsigned bits = look.RowBits(c.ch, glyph_y);
    int64_t cell;
    if (bits == 0 || fg == bg) {
      cell = bg;
    } else if (bits == kAllSet) {
      cell = fg;
    } else {
      // Cells are judged by their whole nine-pixel row, even where the span covers only part of
      // one. So -1 can also come back for a span that happens to be of one colour.
      return -1;
    }
    // While colour is still -1 there is no earlier cell to compare with, so the first cell sets it
    // and the later ones must match.
    if (colour != -1 && cell != colour) return -1;
    colour = cell;
  }
  return colour;
}

}  // namespace zp
