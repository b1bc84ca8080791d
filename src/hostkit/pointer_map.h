// Host-side pointer mapping, the one rule of every host: where the game's pointer is for a given
// place of the real pointer, with the offset that lets the game place its pointer where the real
// one cannot be moved.
#pragma once
#include <algorithm>

#include "platform/types.h"

namespace zp {

// The game's pointer is the real pointer's place plus an offset, normally none. When the game
// sets its pointer (or the window changes under a still pointer) and the real pointer cannot
// be moved to match, the host anchors: the game's pointer is where the game put it, and from
// then on moves with the real pointer's motion from that place. The offset lasts until the
// real pointer leaves the window (or the page) and comes back into it; the first place after
// that is taken as it is again.
//
// The real pointer's place is clamped into the screen before the offset applies: a real pointer
// beyond the picture (over the black bars, or dragged out of the window) is at the nearest
// edge, in the window and in the page alike, so moving it along a bar moves nothing that way.
// The game's pointer never leaves the screen: when the offset would take it beyond an edge it
// stays on the edge and the offset shrinks by as much (never grows, never changes sign), so a
// motion back moves it at once, as a pointer stopped at the edge of a screen does.
//
// A warp while the real pointer's place is not known (before its first place, or after it left)
// leaves nothing behind: the real pointer's first place is taken as it is, as after any coming
// back. Only a real pointer known to be inside is followed from the warp's place.
class PointerMap {
 public:
  // Where the real pointer is before its first place is known: elsewhere (a window that has
  // not seen it yet), or inside already (a host whose pointer starts over the screen).
  enum class Start { kOutside, kInside };
  explicit PointerMap(Start start = Start::kOutside) : outside_(start == Start::kOutside) {}

  // The game's pointer for the real pointer at `real` (logical pixels, any values), inside
  // 0..639 x 0..479. The first call after Left() drops the offset: the pointer came back.
  Point Follow(Point real) {
    if (outside_) {
      outside_ = false;
      dx_ = dy_ = 0;
    }
    real_ = Clamped(real);
    known_ = true;
    const Point game = Clamped({real_.x + dx_, real_.y + dy_});
    dx_ = game.x - real_.x;
    dy_ = game.y - real_.y;
    return game;
  }
  // From now on the real pointer at `real` is the game's pointer at `game` (clamped into the
  // screen); the real pointer counts as inside the window. A host anchors only while the real
  // pointer is inside: one outside comes back to a plain mapping anyway.
  void Anchor(Point game, Point real) {
    outside_ = false;
    real_ = Clamped(real);
    known_ = true;
    const Point g = Clamped(game);
    dx_ = g.x - real_.x;
    dy_ = g.y - real_.y;
  }
  // The game put its pointer at `game`: anchors it over the real pointer's last place when the
  // real pointer is inside and its place known; otherwise nothing (see above). True when it
  // anchored.
  bool Warp(Point game) {
    if (outside_ || !known_) return false;
    Anchor(game, real_);
    return true;
  }
  // A finger touched at `at` (any values): the game's pointer goes under it (clamped), and the
  // mouse's place is unknown again, so its next place is taken as it is.
  Point Touch(Point at) {
    Left();
    dx_ = dy_ = 0;
    return Clamped(at);
  }
  // The real pointer is where the game's is (it was moved there): no offset any more.
  void Direct() { dx_ = dy_ = 0; }
  // The real pointer has left the window; its place is unknown until it comes back.
  void Left() {
    outside_ = true;
    known_ = false;
  }

  bool outside() const { return outside_; }
  bool offset() const { return dx_ != 0 || dy_ != 0; }
  int offsetX() const { return dx_; }
  int offsetY() const { return dy_; }

 private:
  static constexpr Point Clamped(Point p) {
    return {std::clamp(p.x, 0, kScreenWidth - 1), std::clamp(p.y, 0, kScreenHeight - 1)};
  }

  bool outside_;
  bool known_ = false;  // real_ is the real pointer's last place inside
  Point real_;
  int dx_ = 0;
  int dy_ = 0;
};

}  // namespace zp
