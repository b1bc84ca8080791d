// How the web host reads a page's input: page points on the logical screen, one finger at a time
// (keys go through hostkit/keys.h, the pointer's offset through hostkit/pointer_map.h).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace zp::web {

// Where the canvas shows on the page, in CSS pixels (as DOM events report positions).
struct CanvasBox {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// The logical pixel (of the 640x480 screen) under the centre of the page pixel (px, py), not
// clamped: points left of or above the canvas give negative values, points beyond it values
// past 639 or 479, bounded by +-(1 << 20). (0, 0) when the canvas has no size.
inline Point UnclampedLogical(double px, double py, const CanvasBox& box) {
  if (!(box.width > 0) || !(box.height > 0)) return {};
  const auto axis = [](double p, double start, double length, int logical) {
    constexpr double kBound = 1 << 20;
    const double v = std::floor((p + 0.5 - start) * logical / length);
    return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, -kBound, kBound));
  };
  return {axis(px, box.left, box.width, kScreenWidth),
          axis(py, box.top, box.height, kScreenHeight)};
}

// One finger plays: the first finger down is followed until it lifts; others are ignored.
// Down: the pointer goes under it, then the button goes down; a move moves the pointer; lifting
// (or a cancelled touch) lets the button up. A tap is a press, a drag carries.
class FingerTracker {
 public:
  enum class Step : uint8_t { kNone, kMoveAndPress, kMove, kRelease };
  Step Start(long id) {
    if (active_) return Step::kNone;
    active_ = true;
    id_ = id;
    return Step::kMoveAndPress;
  }
  Step Move(long id) const { return active_ && id == id_ ? Step::kMove : Step::kNone; }
  Step End(long id) {
    if (!active_ || id != id_) return Step::kNone;
    active_ = false;
    return Step::kRelease;
  }
  bool active() const { return active_; }

 private:
  bool active_ = false;
  long id_ = 0;
};

// A time of day in seconds as a clock reported it, made safe: 0 <= s < 86400 (a leap second
// stays in the day's last second; NaN gives 0).
inline double SecondsOfDay(double s) {
  if (!(s >= 0)) return 0.0;
  return std::min(s, 86399.999999);
}

// Whether text is the hex form of a 16-byte communication area: exactly 32 digits 0-9a-f.
inline bool IsCommunicationAreaHex(std::string_view text) {
  if (text.size() != 32) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace zp::web
