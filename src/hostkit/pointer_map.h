// Host-side pointer mapping: where the game's pointer is for a given place of the real pointer,
// with the offset that lets the game place its pointer where the real one cannot be moved.
#pragma once
#include <algorithm>

#include "platform/types.h"

namespace zp {

// A place of a pointer in the 640x480 logical screen (the real one's may lie beyond it).
struct PointerPlace {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const PointerPlace&, const PointerPlace&) = default;
};

// The game's pointer is the real pointer's place plus an offset, normally none. When the game
// sets its pointer (or the window changes under a still pointer) and the real pointer cannot
// be moved to match, the host anchors: the game's pointer is where the game put it, and from
// then on moves with the real pointer's motion from that place. The offset lasts until the
// real pointer leaves the window and comes back into it; the first place after that is taken
// as it is again.
//
// The game's pointer never leaves the screen: when the offset would take it beyond an edge it
// stays on the edge and the offset shrinks by as much, so a motion back moves it at once (as a
// pointer stopped at the edge of a screen does).
class PointerMap {
 public:
  // Where the real pointer is before its first place is known: elsewhere (a window that has
  // not seen it yet), or inside already (a host whose pointer starts over the screen).
  enum class Start { kOutside, kInside };
  explicit PointerMap(Start start = Start::kOutside) : outside_(start == Start::kOutside) {}

  // The game's pointer for the real pointer at `real` (logical pixels, any values), inside
  // 0..639 x 0..479. The first call after Left() drops the offset: the pointer came back.
  PointerPlace Follow(PointerPlace real) {
    if (outside_) {
      outside_ = false;
      dx_ = dy_ = 0;
    }
    const PointerPlace real_clamped{Clamp(real.x, kScreenWidth), Clamp(real.y, kScreenHeight)};
    const PointerPlace game{Clamp(real_clamped.x + dx_, kScreenWidth),
                            Clamp(real_clamped.y + dy_, kScreenHeight)};
    dx_ = game.x - real_clamped.x;
    dy_ = game.y - real_clamped.y;
    return game;
  }
  // From now on the real pointer at `real` is the game's pointer at `game` (clamped into the
  // screen); the real pointer counts as inside the window. A host anchors only while the real
  // pointer is inside: one outside comes back to a plain mapping anyway.
  void Anchor(PointerPlace game, PointerPlace real) {
    outside_ = false;
    dx_ = Clamp(game.x, kScreenWidth) - Clamp(real.x, kScreenWidth);
    dy_ = Clamp(game.y, kScreenHeight) - Clamp(real.y, kScreenHeight);
  }
  // The real pointer is where the game's is (it was moved there): no offset any more.
  void Direct() { dx_ = dy_ = 0; }
  // The real pointer has left the window.
  void Left() { outside_ = true; }

  bool outside() const { return outside_; }
  bool offset() const { return dx_ != 0 || dy_ != 0; }
  int offsetX() const { return dx_; }
  int offsetY() const { return dy_; }

 private:
  static constexpr int Clamp(int v, int size) { return std::clamp(v, 0, size - 1); }

  bool outside_;
  int dx_ = 0;
  int dy_ = 0;
};

}  // namespace zp
