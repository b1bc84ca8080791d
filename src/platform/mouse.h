// The mouse driver: pointer position, ranges, visibility counter, press counts and pointer shape.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace zp {

class DataSegment;

// Serves the software-interrupt requests of the program (function number in ax) and follows
// the host's pointer and buttons. Positions are logical screen pixels, 0..639 x 0..479, in the
// text mode too.
class MouseDriver {
 public:
  MouseDriver();

  // One request, the function number in in.ax (MouseFunction lists them with their words).
  // Any other function changes nothing and leaves out = in.
  void Request(const RegisterRecord& in, RegisterRecord& out, const DataSegment& data);

  // From the host: its pointer is at (x, y) (any values; the driver clamps into its ranges).
  void HostMoved(int x, int y);
  // From the host: button 0 (left) or 1 (right) went down or up. Others are ignored.
  void HostButton(int button, bool down);

  // Draws the pointer over a 640x480 page of palette indices when it is visible:
  // (pixel AND screen mask) XOR cursor mask, hot spot on the position, clipped at the edges.
  void DrawPointer(uint8_t* page) const;
  // What DrawPointer leaves at page pixel (px, py) of the screen over `under`, the index there:
  // `under` itself where the pointer is hidden or does not reach.
  uint8_t PointerOver(int px, int py, uint8_t under) const;
  // The pointer on page row py, as DrawPointer draws it: false where it is hidden or does not
  // cover that row; else its masks for page pixels left..left+15 of the row (bit 15 the
  // leftmost; pixels off the page included, which no caller reads).
  bool PointerRow(int py, int& left, uint16_t& keep, uint16_t& flip) const;

  int x() const { return x_; }
  int y() const { return y_; }
  int visibility() const { return visibility_; }  // -1 after reset, never above 0
  bool visible() const { return visibility_ == 0; }
  int minX() const { return min_x_; }
  int maxX() const { return max_x_; }
  int minY() const { return min_y_; }
  int maxY() const { return max_y_; }
  int hotSpotX() const { return hot_x_; }
  int hotSpotY() const { return hot_y_; }
  const std::array<uint16_t, 32>& shape() const { return shape_; }
  // Presses of button b (0 left, 1 right) not yet read by function 5; whether it is held down.
  int pendingPresses(int b) const {
    return b == 0 || b == 1 ? presses_[static_cast<size_t>(b)] : 0;
  }
  bool held(int b) const { return (b == 0 || b == 1) && down_[static_cast<size_t>(b)]; }
  // Bumped whenever something that shows changes: the pointer appears or vanishes, or moves
  // or changes shape while shown. Motion of a hidden pointer shows nothing and bumps nothing.
  uint64_t generation() const { return generation_; }
  // The pixels of the 640x480 page the pointer covers when drawn (its 16x16 shape, clipped to
  // the page); empty while hidden.
  Rect PointerArea() const;
  // A position set by the program (function 4) that the host should copy; cleared by taking it.
  bool takeWarp(int& x, int& y);

 private:
  void clampIntoRanges();
  int16_t ButtonsHeld() const;  // bit 0 left, bit 1 right
  void shownChange() {
    if (visible()) ++generation_;
  }
  void reset();

  int host_x_ = 320, host_y_ = 240;
  int x_ = 320, y_ = 240;
  int min_x_ = 0, max_x_ = kScreenWidth - 1, min_y_ = 0, max_y_ = kScreenHeight - 1;
  int visibility_ = -1;
  std::array<bool, 2> down_{};
  std::array<int, 2> presses_{};
  std::array<int, 2> press_x_{}, press_y_{};
  std::array<uint16_t, 32> shape_{};
  int hot_x_ = 0, hot_y_ = 0;
  bool warp_pending_ = false;
  uint64_t generation_ = 0;
};

}  // namespace zp
