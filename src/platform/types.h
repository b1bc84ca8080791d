// Shared machine types: screen geometry, register records, colours.
#pragma once
#include <cstdint>

namespace zp {

// Graphics screen: 640x480 pixels, x 0..639 left to right, y 0..479 top to bottom.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
// Display memory: 65,536 groups of 8 pixels, one byte (palette index 0..15) a pixel.
inline constexpr int kGroupPixels = 8;
inline constexpr int kDisplayGroups = 65536;
inline constexpr int kDisplayBytes = kDisplayGroups * kGroupPixels;   // 524,288
inline constexpr int kGroupsPerRow = kScreenWidth / kGroupPixels;     // 80
inline constexpr int kVisibleGroups = kGroupsPerRow * kScreenHeight;  // 38,400: groups 0..38,399
// Text screen: 40 columns x 25 rows of 9x16 cells, shown as 720x400 (each pixel doubled across).
inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;
inline constexpr int kTextPixelWidth = 720;
inline constexpr int kTextPixelHeight = 400;

// A place on the 640x480 logical screen, in pixels; a host's real pointer may lie beyond it
// (negative, or past 639 / 479), the game's pointer never does.
struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A size in pixels or in points (a window's, a desktop's).
struct Size {
  int w = 0;
  int h = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// How a host fills its window with the 4:3 picture: sharp, a whole multiple of 640x480 with
// black bars (the largest 4:3 rectangle when not even 640x480 fits); fit, the largest 4:3
// rectangle that fits, each picture pixel drawn as a whole number of window pixels one way or the
// other.
enum class Scaling { kSharp, kFit };
// The largest window scale a user may ask for (16 x 640 = 10,240 pixels across).
inline constexpr int kMaxWindowScale = 16;

// A key as the keyboard buffer holds it: an ascii code 1..255, or ascii 0 (or 0xE0) with the
// scan code of an arrow or function key.
struct KeyCode {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  friend constexpr bool operator==(const KeyCode&, const KeyCode&) = default;
};

// A band of picture rows, first..last inclusive; empty when last < first.
struct RowBand {
  int first = 0;
  int last = -1;
  bool empty() const { return last < first; }
  // Widens the band to take in rows a..b (a <= b).
  void Add(int a, int b) {
    if (empty()) {
      first = a;
      last = b;
    } else {
      first = a < first ? a : first;
      last = b > last ? b : last;
    }
  }
  void Add(const RowBand& other) {
    if (!other.empty()) Add(other.first, other.last);
  }
  friend bool operator==(const RowBand&, const RowBand&) = default;
};

// A rectangle of picture pixels, both corners included: columns left..right, rows top..bottom;
// empty when either range is empty. Grows to take in others, as RowBand does.
struct Rect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool empty() const { return right < left || bottom < top; }
  RowBand rows() const { return empty() ? RowBand{} : RowBand{top, bottom}; }
  // Widens the rectangle to take in columns l..r of rows t..b (l <= r, t <= b).
  void Add(int l, int t, int r, int b) {
    if (empty()) {
      *this = Rect{l, t, r, b};
      return;
    }
    left = l < left ? l : left;
    top = t < top ? t : top;
    right = r > right ? r : right;
    bottom = b > bottom ? b : bottom;
  }
  void Add(const Rect& other) {
    if (!other.empty()) Add(other.left, other.top, other.right, other.bottom);
  }
  // The part inside a width x height picture (empty when none is).
  Rect Clipped(int width, int height) const {
    Rect c{left < 0 ? 0 : left, top < 0 ? 0 : top, right >= width ? width - 1 : right,
           bottom >= height ? height - 1 : bottom};
    return c.empty() ? Rect{} : c;
  }
  // Whole rows: every column of rows band.first..band.last (clipped by whoever reads it).
  static Rect Rows(RowBand band) {
    return band.empty() ? Rect{} : Rect{0, band.first, kWholeRow, band.last};
  }
  static constexpr int kWholeRow = 1 << 30;  // a right edge past any picture's
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The standard 16-colour palette, 0xRRGGBB by index.
inline constexpr uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace zp

// Processor registers as passed to and from a software interrupt: eight signed 16-bit words.
struct RegisterRecord {
  int16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};

// The software interrupt that reaches the mouse driver.
inline constexpr int MouseInterrupt = 0x33;

// The mouse driver's functions: the number goes in ax; the other words each one takes and
// gives back are listed beside it. Every other word of the in-record is ignored.
enum MouseFunction : int16_t {
  MouseReset = 0,         // out: ax -1 (installed), bx 2 (buttons); pointer hidden, whole screen
  MouseShow = 1,          // visibility counter up one, never above 0; shown at 0
  MouseHide = 2,          // visibility counter down one
  MouseReadPosition = 3,  // out: cx, dx the position; bx the buttons held (bit 0 left, 1 right)
  MouseSetPosition = 4,   // in: cx, dx the new position (kept within the ranges)
  MouseReadPresses = 5,   // in: bx the button (0 left, 1 right); out: bx its presses since the
                          // last read of it, cx, dx where the last one was; ax the buttons held
  MouseSetXRange = 7,     // in: cx, dx the least and greatest x, in either order
  MouseSetYRange = 8,     // in: cx, dx the least and greatest y, in either order
  MouseSetGraphicsShape = 9,  // in: bx, cx the hot spot; dx the offset of the 64-byte shape in
                              // the data segment
};
