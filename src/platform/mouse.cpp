// The mouse driver's requests and the host input it follows.
#include "platform/mouse.h"

#include <algorithm>

#include "platform/data_segment.h"

namespace zp {

namespace {
// The driver's own pointer until the program installs one: an upright arrow, hot spot 0,0.
constexpr std::array<uint16_t, 32> kDefaultShape = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF,
    0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFCFF, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
    0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
}  // namespace

MouseDriver::MouseDriver() : shape_(kDefaultShape) {}

void MouseDriver::reset() {
  visibility_ = -1;
  min_x_ = 0;
  max_x_ = kScreenWidth - 1;
  min_y_ = 0;
  max_y_ = kScreenHeight - 1;
  presses_ = {};
  // The position keeps following the host's pointer, so the pointer appears where it is.
  x_ = host_x_;
  y_ = host_y_;
  clampIntoRanges();
  ++generation_;
}

void MouseDriver::clampIntoRanges() {
  x_ = std::clamp(x_, min_x_, max_x_);
  y_ = std::clamp(y_, min_y_, max_y_);
}

void MouseDriver::Request(const RegisterRecord& in, RegisterRecord& out, const DataSegment& data) {
  out = in;
  switch (in.ax) {
    case MouseReset:  // pointer hidden, whole screen, no presses; the position stays the host's
      reset();
      out.ax = -1;  // driver installed
      out.bx = 2;   // two buttons
      break;
    case MouseShow:  // the counter rises to 0 at most, so one show undoes any number of them
      if (visibility_ < 0) {
        ++visibility_;
        if (visible()) ++generation_;
      }
      break;
    case MouseHide:
      if (visible()) ++generation_;
      if (visibility_ > -32768) --visibility_;
      break;
    case MouseReadPosition:
      out.bx = ButtonsHeld();
      out.cx = static_cast<int16_t>(x_);
      out.dx = static_cast<int16_t>(y_);
      break;
    case MouseSetPosition:  // the program moves the pointer; the host is asked to follow
      x_ = in.cx;
      y_ = in.dx;
      clampIntoRanges();
      warp_pending_ = true;
      shownChange();
      break;
    case MouseReadPresses:  // one button's presses since its last read, then back to 0
      out.ax = ButtonsHeld();
      if (in.bx == 0 || in.bx == 1) {
        const auto b = static_cast<size_t>(in.bx);
        out.bx = static_cast<int16_t>(presses_[b]);
        out.cx = static_cast<int16_t>(press_x_[b]);
        out.dx = static_cast<int16_t>(press_y_[b]);
        presses_[b] = 0;
      } else {
        out.bx = out.cx = out.dx = 0;
      }
      break;
    case MouseSetXRange:  // a pointer outside the new range moves into it at once
    case MouseSetYRange: {
      const int lo = std::min<int>(in.cx, in.dx), hi = std::max<int>(in.cx, in.dx);
      if (in.ax == MouseSetXRange) {
        min_x_ = lo;
        max_x_ = hi;
      } else {
        min_y_ = lo;
        max_y_ = hi;
      }
      clampIntoRanges();
      shownChange();
      break;
    }
    case MouseSetGraphicsShape: {  // 64 bytes from the data segment, used from now on
      // The 64 bytes may not run past the end of the segment.
      if (static_cast<uint16_t>(in.dx) > DataSegment::kSize - 64) break;
      const uint8_t* p = data.at(static_cast<uint16_t>(in.dx));
      for (size_t i = 0; i < shape_.size(); ++i)
        shape_[i] = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      hot_x_ = in.bx;
      hot_y_ = in.cx;
      shownChange();
      break;
    }
    default:
      break;  // not a function this driver serves: nothing changes
  }
}

Rect MouseDriver::PointerArea() const {
  if (!visible()) return Rect{};
  const int left = x_ - hot_x_, top = y_ - hot_y_;
  return Rect{left, top, left + 15, top + 15}.Clipped(kScreenWidth, kScreenHeight);
}

int16_t MouseDriver::ButtonsHeld() const {
  return static_cast<int16_t>((down_[0] ? 1 : 0) | (down_[1] ? 2 : 0));
}

void MouseDriver::HostMoved(int x, int y) {
  host_x_ = std::clamp(x, -32768, 32767);
  host_y_ = std::clamp(y, -32768, 32767);
  int old_x = x_, old_y = y_;
  x_ = host_x_;
  y_ = host_y_;
  clampIntoRanges();
  if (x_ != old_x || y_ != old_y) shownChange();
}

void MouseDriver::HostButton(int button, bool down) {
  if (button < 0 || button > 1) return;
  const auto b = static_cast<size_t>(button);
  if (down && !down_[b]) {
    if (presses_[b] < 32767) ++presses_[b];
    press_x_[b] = x_;
    press_y_[b] = y_;
  }
  down_[b] = down;
}

bool MouseDriver::takeWarp(int& x, int& y) {
  if (!warp_pending_) return false;
  warp_pending_ = false;
  x = x_;
  y = y_;
  return true;
}

void MouseDriver::DrawPointer(uint8_t* page) const {
  if (!visible()) return;
  for (int row = 0; row < 16; ++row) {
    int py = y_ - hot_y_ + row;
    if (py < 0 || py >= kScreenHeight) continue;
    const uint16_t screen = shape_[static_cast<size_t>(row)];
    const uint16_t cursor = shape_[static_cast<size_t>(16 + row)];
    for (int col = 0; col < 16; ++col) {
      int px = x_ - hot_x_ + col;
      if (px < 0 || px >= kScreenWidth) continue;
      uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
      uint8_t& p = page[static_cast<size_t>(py * kScreenWidth + px)];
      p = static_cast<uint8_t>(((screen & bit) ? p : 0) ^ ((cursor & bit) ? 15 : 0));
    }
  }
}

uint8_t MouseDriver::PointerOver(int px, int py, uint8_t under) const {
  int left = 0;
  uint16_t keep = 0, flip = 0;
  if (!PointerRow(py, left, keep, flip) || px < left || px > left + 15) return under;
  const auto bit = static_cast<uint16_t>(0x8000u >> (px - left));
  return static_cast<uint8_t>(((keep & bit) != 0 ? under : 0) ^ ((flip & bit) != 0 ? 15 : 0));
}

bool MouseDriver::PointerRow(int py, int& left, uint16_t& keep, uint16_t& flip) const {
  const int row = py - (y_ - hot_y_);
  if (!visible() || row < 0 || row > 15) return false;
  left = x_ - hot_x_;
  keep = shape_[static_cast<size_t>(row)];
  flip = shape_[static_cast<size_t>(16 + row)];
  return true;
}

}  // namespace zp
