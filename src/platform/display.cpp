// Display modes, display memory and pixel access; drawing and text live beside it.
#include "platform/display.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zp {

namespace {
// Rows of the picture in a mode: the graphics page, or the 720x400 text screen.
int PictureRows(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelHeight : kScreenHeight;
}
int PictureColumns(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelWidth : kScreenWidth;
}
}  // namespace

Display::Display() = default;

void Display::changed(int a, int b) { changed(0, a, PictureColumns(mode_) - 1, b); }

// The generation goes up even when the area lies wholly off the picture and nothing is added to
// changed_.
void Display::changed(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  ++generation_;
  // Each end is clamped on its own side only, so a range beyond the picture comes out reversed and
  // is dropped below: columns 700..800 in graphics become 700..639.
  const auto clamp = [](int64_t lo, int64_t hi, int64_t n) {
    return std::pair<int, int>{static_cast<int>(std::max<int64_t>(0, lo)),
                               static_cast<int>(std::min<int64_t>(n - 1, hi))};
  };
  const auto [left, right] = clamp(std::min(x1, x2), std::max(x1, x2), PictureColumns(mode_));
  const auto [top, bottom] = clamp(std::min(y1, y2), std::max(y1, y2), PictureRows(mode_));
  if (left <= right && top <= bottom) changed_.Add(left, top, right, bottom);
}

Rect Display::TakeChanged() {
  const Rect area = changed_;
  changed_ = Rect{};
  return area;
}

void Display::EnterTextMode() {
  if (mode_ == DisplayMode::kText) return;
  // Set before changed(), which takes the picture's size from mode_.
  mode_ = DisplayMode::kText;
  cells_.fill(TextCell{});
  cursor_row_ = cursor_col_ = 1;
  text_colour_ = 7;
  changed(0, kTextPixelHeight - 1);
}

// Unlike EnterTextMode, a repeated call is not skipped: it clears the memory and resets the colour
// and cursor again.
void Display::EnterGraphicsMode() {
  mode_ = DisplayMode::kGraphics;
  memory_.Clear();
  draw_colour_ = 15;
  cursor_row_ = cursor_col_ = 1;
  changed(0, kScreenHeight - 1);
}

void Display::ClearScreen() {
  if (mode_ == DisplayMode::kGraphics) {
    // Clears just the visible 640 * 480 = 307200 bytes; display memory after them keeps its
    // contents, where EnterGraphicsMode clears it all.
    std::memset(memory_.data(), 0, static_cast<size_t>(kScreenWidth) * kScreenHeight);
  } else {
    cells_.fill(TextCell{' ', 0x07});
  }
  cursor_row_ = cursor_col_ = 1;
  changed(0, PictureRows(mode_) - 1);
}

uint8_t Display::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return memory_[static_cast<size_t>(y * kScreenWidth + x)];
}

void Display::plot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  // Keeps the low four bits, so colour 17 is stored as 1. Without a changed() call from the
  // caller, TakeChanged would not report the pixel.
  memory_[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(colour & 15);
}

}  // namespace zp
