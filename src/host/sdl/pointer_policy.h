// The window's pointer policy without SDL: warps, their own motion, refused warps, settling after
// a change of the window, leaving and coming back; the SDL host feeds it and does what it says.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>

#include "host/sdl/window_geometry.h"
#include "hostkit/pointer_map.h"
#include "platform/types.h"

namespace zp {

// The game's pointer over the real one in a window (the free pointer; the captured one only
// shares the repeat filter). Window points are the real pointer's place as mouse events report
// it (any values); times are the host's microseconds, never decreasing; `can_warp` says whether
// the system would move the real pointer now (focus, and warps not refused).
//
// - Motion reaches the game through hostkit/pointer_map.h: plainly, or from where the game put
//   its pointer when the real one could not be moved there. A motion beyond the window's edges
//   (a drag out of it) takes the pointer out: the next one inside comes back as it is.
// - A warp the game asks for moves the real pointer over the game's where allowed. Its own
//   motion (to exactly the target, within kSettleUs) is no input; a warp whose motion never
//   comes in that time counts as refused, and the game's pointer keeps following from its place.
// - After a change of the window under the pointer (or our own fullscreen toggle) motion is the
//   window's own for kSettleUs, or until the warp back over the game's pointer is seen: the
//   game's pointer keeps its place in the picture, and the real one is moved to match. Leaving
//   the window while it settles is the window's doing too and does not count.
// - A pointer repeated at the game's last place is no input.
class PointerPolicy {
 public:
  // How long after a change of the window motion is the window's, and how long a warp's own
  // motion is waited for.
  static constexpr uint64_t kSettleUs = 300'000;

  // What a step asks of the host: a place for the game's pointer to hand on, a window point to
  // move the real pointer to.
  struct Outcome {
    std::optional<Point> deliver;
    std::optional<Point> warp;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The real pointer moved to window point `w`.
  Outcome Motion(Point w, const WindowGeometry& g, uint64_t now_us, bool can_warp) {
    Outcome out;
    real_ = w;
    have_real_ = true;
    if (warp_pending_ && now_us >= warp_until_us_) warp_pending_ = false;  // never came: refused
    if (warp_pending_ && w == warp_target_) {
      // The warp's own motion: the real pointer is over the game's now.
      warp_pending_ = false;
      settling_until_us_ = 0;
      map_.Direct();
      return out;
    }
    if (now_us < settling_until_us_) {
      // The window changed under the pointer: this motion is the window's. The game's pointer
      // stays where it was in the picture, over wherever the real one is now.
      AnchorHere(g, now_us, can_warp, out);
      return out;
    }
    if (w.x < 0 || w.y < 0 || w.x >= g.window_w || w.y >= g.window_h) map_.Left();
    const Point m = MapWindowToLogical(w.x, w.y, g);
    if (Offer(map_.Follow(m))) out.deliver = last_;
    return out;
  }

  // The game put its pointer at (x, y) (clamped into the screen).
  Outcome WarpAsked(int x, int y, const WindowGeometry& g, uint64_t now_us, bool can_warp) {
    Outcome out;
    Placed(x, y);
    // A real pointer outside comes back in as it is; one inside is followed from here on, and
    // moved over the game's pointer where the system allows it.
    if (map_.outside() || !have_real_) return out;
    const Point r = MapWindowToLogical(real_.x, real_.y, g);
    map_.Anchor(last_, r);
    warp_pending_ = false;
    MatchRealPointer(g, now_us, can_warp, out);
    return out;
  }

  // The window's size, place or fullscreen state changed; `ours`: our own toggle. With the
  // mouse over the window (`mouse_inside`) the real pointer is at window point `real_now`.
  Outcome WindowChanged(bool ours, bool mouse_inside, Point real_now, const WindowGeometry& g,
                        uint64_t now_us, bool can_warp) {
    Outcome out;
    // Only a change under a pointer seen in the window (or our own toggle, which the pointer
    // may meet) is the window's motion; a pointer elsewhere comes back in as it is, and so does
    // the first one, as the window appears.
    const bool under = have_real_ && mouse_inside;
    if (!ours && !under) return out;
    settling_until_us_ = now_us + kSettleUs;
    if (under) {
      real_ = real_now;
      warp_pending_ = false;
      AnchorHere(g, now_us, can_warp, out);
    }
    return out;
  }

  // The real pointer left the window.
  void Left(uint64_t now_us) {
    // Leaving counts when the player takes the pointer out, not when the window changes.
    if (now_us >= settling_until_us_) map_.Left();
  }

  // The game's pointer is at (x, y) (clamped) without anything to follow: a warp of the
  // captured pointer. Repeats of it are no input.
  void Placed(int x, int y) {
    last_ = {std::clamp(x, 0, kScreenWidth - 1), std::clamp(y, 0, kScreenHeight - 1)};
    have_last_ = true;
  }
  // The game's pointer at p, unless it is there already: true when p is new input.
  bool Offer(Point p) {
    if (have_last_ && p == last_) return false;
    last_ = p;
    have_last_ = true;
    return true;
  }

  // The game's pointer as last handed on or placed (the middle of the screen before any, where
  // the driver starts).
  Point game() const { return last_; }
  const PointerMap& map() const { return map_; }

 private:
  // Keeps the game's pointer where it is in the picture with the real pointer at real_, and
  // moves the real pointer to match where allowed.
  void AnchorHere(const WindowGeometry& g, uint64_t now_us, bool can_warp, Outcome& out) {
    map_.Anchor(last_, MapWindowToLogical(real_.x, real_.y, g));
    have_last_ = true;
    if (!warp_pending_) MatchRealPointer(g, now_us, can_warp, out);
  }
  // Moves the real pointer over the game's pointer when the system allows it.
  void MatchRealPointer(const WindowGeometry& g, uint64_t now_us, bool can_warp, Outcome& out) {
    if (!can_warp || !have_real_) return;
    const Point target = MapLogicalToWindow(last_.x, last_.y, g);
    if (target == real_) {
      map_.Direct();
      return;
    }
    warp_target_ = target;
    warp_pending_ = true;
    warp_until_us_ = now_us + kSettleUs;
    out.warp = target;
  }

  bool have_last_ = false;
  Point last_{kScreenWidth / 2, kScreenHeight / 2};
  bool warp_pending_ = false;
  Point warp_target_;
  uint64_t warp_until_us_ = 0;
  bool have_real_ = false;
  Point real_;  // the real pointer's last place in the window, in window points
  PointerMap map_;
  uint64_t settling_until_us_ = 0;
};

}  // namespace zp
