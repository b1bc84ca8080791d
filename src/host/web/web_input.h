// How the web host reads a page's input: DOM keys as BIOS codes, page points on the logical screen,
// the game's pointer following the real one from where the game last put it, one finger at a time.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace zp::web {

using zp::KeyCode;

// What a keydown does: nothing, a key for the program, or the page's own fullscreen toggle.
struct KeyAction {
  enum class Kind : uint8_t { kIgnore, kDeliver, kToggleFullscreen } kind = Kind::kIgnore;
  KeyCode code;
};

// Maps a DOM keydown (KeyboardEvent.key and its modifiers) as the desktop window does: Esc,
// Enter, Backspace, Tab, the arrows, Home/End/PageUp/PageDown/Insert/Delete and F1..F10, F12 as
// the BIOS reports them; printable ASCII (32..126) as itself unless Ctrl or Meta is held (those
// are the browser's shortcuts); F11 and Alt+Enter toggle fullscreen. Anything else is ignored.
inline KeyAction MapDomKey(std::string_view key, bool alt, bool ctrl, bool meta) {
  using Kind = KeyAction::Kind;
  if (key == "F11" || (key == "Enter" && alt)) return {Kind::kToggleFullscreen, {}};
  struct Entry {
    std::string_view key;
    KeyCode code;
  };
  static constexpr Entry kKeys[] = {
      {"Escape", {27, 0x01}},   {"Enter", {13, 0x1C}},     {"Backspace", {8, 0x0E}},
      {"Tab", {9, 0x0F}},       {"ArrowUp", {0, 0x48}},    {"ArrowDown", {0, 0x50}},
      {"ArrowLeft", {0, 0x4B}}, {"ArrowRight", {0, 0x4D}}, {"Home", {0, 0x47}},
      {"End", {0, 0x4F}},       {"PageUp", {0, 0x49}},     {"PageDown", {0, 0x51}},
      {"Insert", {0, 0x52}},    {"Delete", {0, 0x53}},     {"F1", {0, 0x3B}},
      {"F2", {0, 0x3C}},        {"F3", {0, 0x3D}},         {"F4", {0, 0x3E}},
      {"F5", {0, 0x3F}},        {"F6", {0, 0x40}},         {"F7", {0, 0x41}},
      {"F8", {0, 0x42}},        {"F9", {0, 0x43}},         {"F10", {0, 0x44}},
      {"F12", {0, 0x86}},
  };
  for (const Entry& e : kKeys)
    if (e.key == key) return {Kind::kDeliver, e.code};
  if (key.size() == 1 && !ctrl && !meta) {
    const auto c = static_cast<unsigned char>(key[0]);
    if (c >= 32 && c <= 126) return {Kind::kDeliver, {c, 0}};
  }
  return {};
}

// Where the canvas shows on the page, in CSS pixels (as DOM events report positions).
struct CanvasBox {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

struct LogicalPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

// The logical pixel (of the 640x480 screen) under the centre of the page pixel (px, py), not
// clamped: points left of or above the canvas give negative values, points beyond it values
// past 639 or 479, bounded by +-(1 << 20). (0, 0) when the canvas has no size.
inline LogicalPoint UnclampedLogical(double px, double py, const CanvasBox& box) {
  if (!(box.width > 0) || !(box.height > 0)) return {};
  const auto axis = [](double p, double start, double length, int logical) {
    constexpr double kBound = 1 << 20;
    const double v = std::floor((p + 0.5 - start) * logical / length);
    return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, -kBound, kBound));
  };
  return {axis(px, box.left, box.width, kScreenWidth),
          axis(py, box.top, box.height, kScreenHeight)};
}

inline LogicalPoint ClampToScreen(LogicalPoint p) {
  return {std::clamp(p.x, 0, kScreenWidth - 1), std::clamp(p.y, 0, kScreenHeight - 1)};
}

// The game's pointer over a page that cannot move the real one. A mouse moves it by the real
// pointer's motion from where the game last put it (an offset from the real pointer, never a
// capture); against a screen edge it stops while the real pointer goes on, which uses the offset
// up, as a mouse pushed past the edge of a screen would. A touch puts it under the finger. When
// the real pointer leaves the page the offset is dropped: it comes back somewhere unknown.
class PointerFollower {
 public:
  // The real pointer is over logical point `real` (unclamped); returns the game's pointer.
  LogicalPoint MouseAt(LogicalPoint real) {
    if (anchor_pending_) {  // the first motion after a warp only tells where the real one is
      anchor_pending_ = false;
      dx_ = game_.x - real.x;
      dy_ = game_.y - real.y;
    }
    // Against an edge the offset shrinks towards 0, never grows nor changes sign: without a
    // warp the game's pointer is the real one, clamped, however far out the real one goes.
    dx_ = Shrunk(dx_, std::clamp(real.x + dx_, 0, kScreenWidth - 1) - real.x);
    dy_ = Shrunk(dy_, std::clamp(real.y + dy_, 0, kScreenHeight - 1) - real.y);
    game_ = ClampToScreen({real.x + dx_, real.y + dy_});
    real_ = real;
    have_real_ = true;
    return game_;
  }
  // A finger at logical point `at` (unclamped): the pointer goes there; the offset is dropped.
  LogicalPoint TouchAt(LogicalPoint at) {
    dx_ = dy_ = 0;
    anchor_pending_ = false;
    have_real_ = false;  // the next mouse motion starts without an offset
    game_ = ClampToScreen(at);
    return game_;
  }
  // The game put its pointer at (x, y) (clamped into the screen).
  void WarpTo(int x, int y) {
    game_ = ClampToScreen({x, y});
    if (have_real_) {
      dx_ = game_.x - real_.x;
      dy_ = game_.y - real_.y;
    } else {
      anchor_pending_ = true;
    }
  }
  // The real pointer left the page.
  void Left() {
    have_real_ = false;
    anchor_pending_ = false;
    dx_ = dy_ = 0;
  }
  LogicalPoint game() const { return game_; }
  LogicalPoint offset() const { return {dx_, dy_}; }

 private:
  // The offset d as the clamp would leave it (wanted), kept between 0 and d.
  static int Shrunk(int d, int wanted) {
    return d >= 0 ? std::clamp(wanted, 0, d) : std::clamp(wanted, d, 0);
  }

  LogicalPoint game_;
  LogicalPoint real_;
  bool have_real_ = false;
  bool anchor_pending_ = false;
  int dx_ = 0;
  int dy_ = 0;
};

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
