// The captured pointer: a place in the logical screen moved only by the real pointer's relative
// motion, in window points, at the scale the picture is shown.
#pragma once
#include <algorithm>
#include <cstdint>

#include "host/sdl/window_geometry.h"
#include "platform/types.h"

namespace zp {

// Motion of one window point moves the pointer by 640 / (the picture's width in points) logical
// pixels across, likewise down; fractions are carried to the next motion, so a slow motion is
// never lost. The place stays inside 0..639 x 0..479; at an edge the fraction is dropped.
class RelativePointer {
 public:
  // Puts the pointer at (x, y), clamped into the screen.
  void Place(int x, int y) {
    x_ = std::clamp(x, 0, kScreenWidth - 1);
    y_ = std::clamp(y, 0, kScreenHeight - 1);
    rest_x_ = rest_y_ = 0;
  }
  // Moves by (dx, dy) window points in the window `g`; returns the new place. A window that
  // shows nothing moves it a logical pixel a point.
  Point Move(int dx, int dy, const WindowGeometry& g) {
    const bool shown = g.view.w > 0 && g.view.h > 0 && g.window_w > 0 && g.window_h > 0 &&
                       g.output_w > 0 && g.output_h > 0;
    // Logical pixels per point: 640 * output_w / (view.w * window_w), as num / den.
    const int64_t num_x = shown ? int64_t{kScreenWidth} * g.output_w : 1;
    const int64_t den_x = shown ? int64_t{g.view.w} * g.window_w : 1;
    const int64_t num_y = shown ? int64_t{kScreenHeight} * g.output_h : 1;
    const int64_t den_y = shown ? int64_t{g.view.h} * g.window_h : 1;
    Step(x_, rest_x_, dx, num_x, den_x, kScreenWidth);
    Step(y_, rest_y_, dy, num_y, den_y, kScreenHeight);
    return place();
  }
  Point place() const { return {x_, y_}; }

 private:
  static void Step(int& pos, int64_t& rest, int d, int64_t num, int64_t den, int size) {
    rest += int64_t{std::clamp(d, -100000, 100000)} * num;
    const int64_t whole = rest / den;  // towards 0: the same either way
    rest -= whole * den;
    const int64_t moved = int64_t{pos} + whole;
    if (moved < 0 || moved > size - 1) rest = 0;
    pos = static_cast<int>(std::clamp<int64_t>(moved, 0, size - 1));
  }

  int x_ = kScreenWidth / 2;
  int y_ = kScreenHeight / 2;
  int64_t rest_x_ = 0;  // the fraction carried, in 1/den of a logical pixel
  int64_t rest_y_ = 0;
};

}  // namespace zp
