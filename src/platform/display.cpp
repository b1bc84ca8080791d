// Display modes, display memory and pixel access; drawing and text live beside it.
#include "platform/display.h"

#include <algorithm>

namespace zp {

Display::Display() : memory_(kDisplayBytes, 0) {}

void Display::EnterTextMode() {
  if (mode_ == DisplayMode::kText) return;
  mode_ = DisplayMode::kText;
  cells_.fill(TextCell{});
  cursor_row_ = cursor_col_ = 1;
  text_colour_ = 7;
  ++generation_;
}

void Display::EnterGraphicsMode() {
  mode_ = DisplayMode::kGraphics;
  std::fill(memory_.begin(), memory_.end(), 0);
  draw_colour_ = 15;
  cursor_row_ = cursor_col_ = 1;
  ++generation_;
}

void Display::ClearScreen() {
  if (mode_ == DisplayMode::kGraphics) {
    std::fill(memory_.begin(), memory_.begin() + kScreenWidth * kScreenHeight, 0);
  } else {
    cells_.fill(TextCell{' ', 0x07});
  }
  cursor_row_ = cursor_col_ = 1;
  ++generation_;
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
