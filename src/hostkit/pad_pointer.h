// The pointer without a mouse: a gamepad's stick, d-pad and buttons (or the keyboard's arrows)
// and the passing time, turned into pointer motion, button changes and the host's own actions.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/types.h"

namespace zp::pad {

// One d-pad or arrow-key step, in logical pixels: the grid a carried piece moves on.
inline constexpr int kStepPixels = 8;
// The stick's top speed at full deflection, in logical pixels a second: the default and the
// range the settings and the command line accept.
inline constexpr int kDefaultSpeed = 800;
inline constexpr int kMinSpeed = 100;
inline constexpr int kMaxSpeed = 4000;
// The stick's dead zone, in percent of full deflection: the default and the accepted range.
inline constexpr int kDefaultDeadZone = 20;
inline constexpr int kMinDeadZone = 0;
inline constexpr int kMaxDeadZone = 90;
// A held d-pad direction or arrow key: the first repeat after kRepeatDelayUs, the next after
// kFirstRepeatUs, each interval then 4/5 of the one before, down to kFastestRepeatUs.
inline constexpr uint64_t kRepeatDelayUs = 400'000;
inline constexpr uint64_t kFirstRepeatUs = 100'000;
inline constexpr uint64_t kFastestRepeatUs = 25'000;
// How often a deflected stick moves the pointer (the motion itself depends on time only).
inline constexpr uint64_t kGlideTickUs = 8'000;
// The largest step of time taken at once: a host that stalled longer does not throw the
// pointer across the screen.
inline constexpr uint64_t kMaxStepUs = 100'000;

struct Settings {
  int speed = kDefaultSpeed;         // kMinSpeed..kMaxSpeed (clamped)
  int dead_zone = kDefaultDeadZone;  // kMinDeadZone..kMaxDeadZone percent (clamped)
  friend constexpr bool operator==(const Settings&, const Settings&) = default;
};

// What a pad (or the keyboard standing in for one) can hold.
enum class Button : uint8_t { kA, kB, kStart, kBack, kUp, kDown, kLeft, kRight };
inline constexpr int kButtonCount = 8;

// A pad's state as read: the left stick (x right, y down, each -1..1; values beyond are
// clamped, NaN counts as 0) and the buttons held.
struct State {
  double x = 0;
  double y = 0;
  std::array<bool, kButtonCount> held{};
  bool Held(Button b) const { return held[static_cast<size_t>(b)]; }
  void Set(Button b, bool down) { held[static_cast<size_t>(b)] = down; }
  friend bool operator==(const State&, const State&) = default;
};

// An axis as SDL reports it (-32768..32767) as -1..1.
constexpr double AxisFraction(int16_t v) {
  return v < 0 ? static_cast<double>(v) / 32768.0 : static_cast<double>(v) / 32767.0;
}

// Several pads drive the one pointer: the stick of the one deflected furthest, each button held
// while any pad holds it.
inline State Combine(std::span<const State> pads) {
  State out;
  double best = 0;
  for (const State& p : pads) {
    const double m = std::hypot(std::isnan(p.x) ? 0 : p.x, std::isnan(p.y) ? 0 : p.y);
    if (m > best) {
      best = m;
      out.x = p.x;
      out.y = p.y;
    }
    for (size_t i = 0; i < p.held.size(); ++i) out.held[i] = out.held[i] || p.held[i];
  }
  return out;
}

// The pointer's speed in logical pixels a second for a stick deflected by `magnitude` (0..1,
// clamped): 0 inside the dead zone, then growing with the square of the deflection beyond it
// (smooth at the dead zone's edge) up to the top speed at full deflection.
inline double SpeedFor(double magnitude, const Settings& s) {
  const double dz = std::clamp(s.dead_zone, kMinDeadZone, kMaxDeadZone) / 100.0;
  const double top = std::clamp(s.speed, kMinSpeed, kMaxSpeed);
  const double m = std::isnan(magnitude) ? 0.0 : std::clamp(magnitude, 0.0, 1.0);
  if (m <= dz) return 0.0;
  const double t = (m - dz) / (1.0 - dz);
  return top * t * t;
}

// The next d-pad step from `at` along one axis: onto the next multiple of kStepPixels in that
// direction (so a carried piece, which sits on that grid, moves by exactly one step).
constexpr int StepFrom(int at, int direction) {
  const int cell = at >= 0 ? at / kStepPixels : -((-at + kStepPixels - 1) / kStepPixels);
  if (direction > 0) return (cell + 1) * kStepPixels;
  if (direction < 0) return (cell * kStepPixels == at ? cell - 1 : cell) * kStepPixels;
  return at;
}

// What a change of state or the passing time asks of the host.
struct Output {
  std::optional<Point> moved;      // the game's pointer goes here (inside the 640x480 screen)
  std::vector<InputEvent> events;  // button changes (A left, B right) and keys (Start is Esc)
  bool toggle_fullscreen = false;  // Back was pressed
  bool empty() const { return !moved && events.empty() && !toggle_fullscreen; }
};

// The mapping of one pointer from a (combined) pad state. Times are the host's microseconds,
// never decreasing (an earlier time counts as no time passing). `at` is where the game's
// pointer is now; motion starts from there and stays inside 0..639 x 0..479 (the driver's
// ranges confine it further, as they do the mouse).
class PadPointer {
 public:
  explicit PadPointer(Settings s = {}) : settings_(s) {}

  const Settings& settings() const { return settings_; }

  // The pad's state at now_us. The time up to now passes first with the old state (Advance);
  // then each button pressed or released acts once: A and B go down and up as the left and
  // right button, Start types Esc, Back toggles fullscreen, a d-pad direction steps at once
  // and repeats while held. The same state again does nothing.
  Output Update(uint64_t now_us, const State& state, Point at) {
    Output out = Advance(now_us, at);
    Point p = out.moved.value_or(at);
    const State old = state_;
    state_ = state;
    for (int i = 0; i < kButtonCount; ++i) {
      const auto b = static_cast<Button>(i);
      const bool was = old.Held(b), is = state.Held(b);
      if (was == is) continue;
      switch (b) {
        case Button::kA:
        case Button::kB:
          out.events.push_back(InputEvent::Button(b == Button::kA ? 0 : 1, is));
          break;
        case Button::kStart:
          if (is) out.events.push_back(InputEvent::Key(KeyCode{27, 0x01}));
          break;
        case Button::kBack:
          if (is) out.toggle_fullscreen = true;
          break;
        default:
          break;
      }
    }
    const int dx = Direction(state, Button::kLeft, Button::kRight);
    const int dy = Direction(state, Button::kUp, Button::kDown);
    const bool newly = (dx != 0 && dx != Direction(old, Button::kLeft, Button::kRight)) ||
                       (dy != 0 && dy != Direction(old, Button::kUp, Button::kDown));
    if (dx == 0 && dy == 0) {
      repeating_ = false;
    } else if (newly) {
      p = Step(p, dx, dy);
      out.moved = p;
      repeating_ = true;
      next_repeat_us_ = now_us + kRepeatDelayUs;
      interval_us_ = kFirstRepeatUs;
    }
    if (!Gliding()) carry_x_ = carry_y_ = 0;
    last_us_ = std::max(last_us_, now_us);
    if (out.moved && *out.moved == at) out.moved.reset();
    return out;
  }

  // Time passes to now_us with the state as it is: the stick glides (at most kMaxStepUs of it
  // at once), a held direction repeats. A pad at rest gives nothing.
  Output Advance(uint64_t now_us, Point at) {
    Output out;
    Point p = at;
    if (now_us > last_us_) {
      if (Gliding()) p = Glide(p, std::min(now_us - last_us_, kMaxStepUs));
      last_us_ = now_us;
    }
    if (repeating_) {
      const int dx = Direction(state_, Button::kLeft, Button::kRight);
      const int dy = Direction(state_, Button::kUp, Button::kDown);
      // At most a screen's width of steps at once (after a stall).
      for (int n = 0; next_repeat_us_ <= now_us && n < 80; ++n) {
        p = Step(p, dx, dy);
        next_repeat_us_ += interval_us_;
        interval_us_ = std::max(kFastestRepeatUs, interval_us_ * 4 / 5);
      }
      if (next_repeat_us_ <= now_us) next_repeat_us_ = now_us + interval_us_;
    }
    if (p != at) out.moved = p;
    return out;
  }

  // When Advance next has something to do: the glide's next tick, the next repeat, or
  // kNoDeadline when nothing would move (no wake-ups for a pad at rest).
  uint64_t NextUs() const {
    uint64_t next = kNoDeadline;
    if (Gliding()) next = last_us_ + kGlideTickUs;
    if (repeating_) next = std::min(next, next_repeat_us_);
    return next;
  }

 private:
  static int Direction(const State& s, Button minus, Button plus) {
    return (s.Held(plus) ? 1 : 0) - (s.Held(minus) ? 1 : 0);
  }
  static Point Clamp(Point p) {
    return {std::clamp(p.x, 0, kScreenWidth - 1), std::clamp(p.y, 0, kScreenHeight - 1)};
  }
  static Point Step(Point p, int dx, int dy) {
    return Clamp({StepFrom(p.x, dx), StepFrom(p.y, dy)});
  }

  // The stick's velocity in thousandths of a pixel a second, per axis.
  void Velocity(int64_t& vx, int64_t& vy) const {
    const double x = std::isnan(state_.x) ? 0.0 : std::clamp(state_.x, -1.0, 1.0);
    const double y = std::isnan(state_.y) ? 0.0 : std::clamp(state_.y, -1.0, 1.0);
    const double m = std::hypot(x, y);
    const double v = SpeedFor(m, settings_);
    if (v == 0.0) {
      vx = vy = 0;
      return;
    }
    vx = std::llround(v * x / m * 1000.0);
    vy = std::llround(v * y / m * 1000.0);
  }
  bool Gliding() const {
    int64_t vx = 0, vy = 0;
    Velocity(vx, vy);
    return vx != 0 || vy != 0;
  }
  // Whole pixels of `dt_us` at the velocity, the fractions carried on exactly (so the motion
  // over a span of time is the same however it is cut into ticks).
  Point Glide(Point p, uint64_t dt_us) {
    int64_t vx = 0, vy = 0;
    Velocity(vx, vy);
    constexpr int64_t kUnit = 1'000'000'000;  // thousandths of a pixel x microseconds a second
    const auto dt = static_cast<int64_t>(dt_us);
    carry_x_ += vx * dt;
    carry_y_ += vy * dt;
    const int64_t wx = carry_x_ / kUnit, wy = carry_y_ / kUnit;
    carry_x_ -= wx * kUnit;
    carry_y_ -= wy * kUnit;
    const Point moved{static_cast<int>(std::clamp<int64_t>(p.x + wx, 0, kScreenWidth - 1)),
                      static_cast<int>(std::clamp<int64_t>(p.y + wy, 0, kScreenHeight - 1))};
    return moved;
  }

  Settings settings_;
  State state_;
  uint64_t last_us_ = 0;
  int64_t carry_x_ = 0;
  int64_t carry_y_ = 0;
  bool repeating_ = false;
  uint64_t next_repeat_us_ = 0;
  uint64_t interval_us_ = kFirstRepeatUs;
};

// The keyboard as the pointer: which pad button a key stands for, by its name in the window's
// spelling (SDL_GetKeyName) or the page's (KeyboardEvent.key). Arrows and the keypad's 8, 2, 4
// and 6 move, Space and Enter are the left button; other keys stand for nothing.
enum class KeyFrom : uint8_t { kWindow, kPage };
inline std::optional<Button> KeyboardButton(KeyFrom from, std::string_view name) {
  struct Named {
    std::string_view window, page;
    Button button;
  };
  static constexpr Named kKeys[] = {
      {"Up", "ArrowUp", Button::kUp},       {"Down", "ArrowDown", Button::kDown},
      {"Left", "ArrowLeft", Button::kLeft}, {"Right", "ArrowRight", Button::kRight},
      {"Keypad 8", "", Button::kUp},        {"Keypad 2", "", Button::kDown},
      {"Keypad 4", "", Button::kLeft},      {"Keypad 6", "", Button::kRight},
      {"Space", " ", Button::kA},           {"Return", "Enter", Button::kA},
      {"Keypad Enter", "", Button::kA},
  };
  if (name.empty()) return std::nullopt;
  for (const Named& k : kKeys)
    if ((from == KeyFrom::kWindow ? k.window : k.page) == name) return k.button;
  return std::nullopt;
}

}  // namespace zp::pad
