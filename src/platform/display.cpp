// Display modes, display memory and pixel access; drawing and text live beside it.
#include "platform/display.h"

#include <algorithm>

namespace zp {

Display::Display() : memory_(kDisplayBytes, 0) {}

namespace {
// Rows of the picture in a mode: the graphics page, or the 720x400 text screen.
int PictureRows(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelHeight : kScreenHeight;
}
}  // namespace

void Display::changed(int a, int b) {
  ++generation_;
  const int lo = std::max(0, std::min(a, b));
  const int hi = std::min(PictureRows(mode_) - 1, std::max(a, b));
  if (lo <= hi) changed_.Add(lo, hi);
}

RowBand Display::TakeChangedRows() {
  const RowBand band = changed_;
  changed_ = RowBand{};
  return band;
}

void Display::EnterTextMode() {
  if (mode_ == DisplayMode::kText) return;
  mode_ = DisplayMode::kText;
  cells_.fill(TextCell{});
  cursor_row_ = cursor_col_ = 1;
  text_colour_ = 7;
  changed(0, kTextPixelHeight - 1);
}

void Display::EnterGraphicsMode() {
  mode_ = DisplayMode::kGraphics;
  std::fill(memory_.begin(), memory_.end(), 0);
  draw_colour_ = 15;
  cursor_row_ = cursor_col_ = 1;
  changed(0, kScreenHeight - 1);
}

void Display::ClearScreen() {
  if (mode_ == DisplayMode::kGraphics) {
    std::fill(memory_.begin(), memory_.begin() + kScreenWidth * kScreenHeight, 0);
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
  memory_[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(colour & 15);
}

}  // namespace zp
