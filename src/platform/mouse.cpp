// The mouse driver's requests and the host input it follows.
#include "platform/mouse.h"

#include <algorithm>

#include "platform/machine.h"

namespace zp {

namespace {
// The driver's own pointer until the program installs one: an upright arrow, hot spot 0,0.
constexpr std::array<uint16_t, 32> kDefaultShape = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFCFF,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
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
    case 0:
      reset();
      out.ax = -1;  // driver installed
      out.bx = 2;   // two buttons
      break;
    case 1:
      if (visibility_ < 0) {
        ++visibility_;
        ++generation_;
      }
      break;
    case 2:
      if (visibility_ > -32768) --visibility_;
      ++generation_;
      break;
    case 3:
      out.bx = static_cast<int16_t>((down_[0] ? 1 : 0) | (down_[1] ? 2 : 0));
      out.cx = static_cast<int16_t>(x_);
      out.dx = static_cast<int16_t>(y_);
      break;
    case 4:
      x_ = in.cx;
      y_ = in.dx;
      clampIntoRanges();
      warp_pending_ = true;
      ++generation_;
      break;
    case 5: {
      out.ax = static_cast<int16_t>((down_[0] ? 1 : 0) | (down_[1] ? 2 : 0));
      if (in.bx == 0 || in.bx == 1) {
        out.bx = static_cast<int16_t>(presses_[in.bx]);
        out.cx = static_cast<int16_t>(press_x_[in.bx]);
        out.dx = static_cast<int16_t>(press_y_[in.bx]);
        presses_[in.bx] = 0;
      } else {
        out.bx = out.cx = out.dx = 0;
      }
      break;
    }
    case 7:
    case 8: {
      int lo = std::min<int>(in.cx, in.dx), hi = std::max<int>(in.cx, in.dx);
      if (in.ax == 7) {
        min_x_ = lo;
        max_x_ = hi;
      } else {
        min_y_ = lo;
        max_y_ = hi;
      }
      clampIntoRanges();
      ++generation_;
      break;
    }
    case 9: {
      // The 64 bytes may not run past the end of the segment.
      if (static_cast<uint16_t>(in.dx) > 65536 - 64) break;
      const uint8_t* p = data.at(static_cast<uint16_t>(in.dx));
      for (int i = 0; i < 32; ++i) shape_[i] = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      hot_x_ = in.bx;
      hot_y_ = in.cx;
      ++generation_;
      break;
    }
    default:
      break;  // not a function this driver serves: nothing changes
  }
}

void MouseDriver::HostMoved(int x, int y) {
  host_x_ = std::clamp(x, -32768, 32767);
  host_y_ = std::clamp(y, -32768, 32767);
  int old_x = x_, old_y = y_;
  x_ = host_x_;
  y_ = host_y_;
  clampIntoRanges();
  if (x_ != old_x || y_ != old_y) ++generation_;
}

void MouseDriver::HostButton(int button, bool down) {
  if (button < 0 || button > 1) return;
  if (down && !down_[button]) {
    if (presses_[button] < 32767) ++presses_[button];
    press_x_[button] = x_;
    press_y_[button] = y_;
  }
  down_[button] = down;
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
    uint16_t screen = shape_[row], cursor = shape_[16 + row];
    for (int col = 0; col < 16; ++col) {
      int px = x_ - hot_x_ + col;
      if (px < 0 || px >= kScreenWidth) continue;
      uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
      uint8_t& p = page[py * kScreenWidth + px];
      p = static_cast<uint8_t>(((screen & bit) ? p : 0) ^ ((cursor & bit) ? 15 : 0));
    }
  }
}

}  // namespace zp
