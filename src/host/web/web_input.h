// How the web host reads a page's input: page points on the logical screen, one finger at a time
// (keys go through hostkit/keys.h, the pointer's offset through hostkit/pointer_map.h); and what
// it learns of the text blink, which the page then flips by itself while the program sleeps.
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

// The text blink as the pictures show it. A picture the program presents when woken for a blink
// flip alone (nothing else due, no input) changes only the blinking rows: two such flips in a
// row, of the same rectangle, are the blink's two phases, and the flip after them comes one
// period (their distance) later. From there the page may put the two kept bands by itself, in
// turn, one period apart, while the program sleeps.
class BlinkBands {
 public:
  // A picture that was a flip alone, of `area`, due at due_us. Returns the phase (0 or 1) whose
  // band it is: the other phase than the flip before when that one was of the same area and,
  // once the period is known, one period earlier; else phase 0 of a new pair.
  int Flipped(const Rect& area, uint64_t due_us) {
    const uint64_t gap = due_us > last_us_ ? due_us - last_us_ : 0;
    if (flips_ > 0 && area == area_ && gap > 0 && (flips_ == 1 || gap == period_us_)) {
      period_us_ = gap;
      phase_ ^= 1;
      flips_ = 2;
    } else {
      flips_ = 1;
      phase_ = 0;
      period_us_ = 0;
      area_ = area;
    }
    last_us_ = due_us;
    return phase_;
  }
  // Any other picture (or the program woken while the page flipped): nothing is known.
  void Forget() { flips_ = 0; }
  // True when both phases are known and due_us is the flip after the last one: the page can
  // put it, and the ones after it, by itself.
  bool Continues(uint64_t due_us) const { return flips_ == 2 && due_us == last_us_ + period_us_; }
  // The phase whose band the flip Continues accepted puts.
  int NextPhase() const { return phase_ ^ 1; }
  uint64_t period_us() const { return period_us_; }

 private:
  int flips_ = 0;  // flips alone in a row so far (at most 2 counted)
  int phase_ = 0;  // the last flip's
  uint64_t last_us_ = 0;
  uint64_t period_us_ = 0;
  Rect area_;
};

}  // namespace zp::web
