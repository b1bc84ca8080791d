// The campaign's player: reads the game's state when the program waits and schedules input.
#include "fuzz/autoplay.h"

#include <cstdlib>

#include "game/game.h"
#include "game/pieces.h"
#include "platform/machine.h"
#include "shared/numeric.h"

namespace zp::fuzz {
namespace {

constexpr uint64_t kMs = 1000;

// True when hole k shows the piece dropped into it.
bool HoleFilled(const Display& d, int k) { return d.pixel(Pieces[k].hx, HoleY) != 0; }

}  // namespace

AutoPlayer::AutoPlayer(uint64_t seed, int games, PlayStyle style)
    : state_(seed * 0x9E3779B97F4A7C15ull + 1), games_(games), style_(style) {}

uint64_t AutoPlayer::next() {
  // splitmix64: the same numbers on every platform.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void AutoPlayer::move(EventHost& h, uint64_t after_us, int x, int y) {
  h.Add(EventHost::Event::Move(h.now() + after_us, x, y));
}
void AutoPlayer::click(EventHost& h, uint64_t after_us, int button) {
  h.Add(EventHost::Event::Button(h.now() + after_us, button, true));
  h.Add(EventHost::Event::Button(h.now() + after_us + 40 * kMs, button, false));
}
void AutoPlayer::key(EventHost& h, uint64_t after_us, int ascii, int scan) {
  h.Add(EventHost::Event::Key(h.now() + after_us, static_cast<uint8_t>(ascii),
                              static_cast<uint8_t>(scan)));
}
void AutoPlayer::esc(EventHost& h) {
  esc_sent_ = true;
  key(h, 50 * kMs, 27, 0x01);
}

void AutoPlayer::operator()(EventHost& h) {
  Machine& m = TheMachine();
  const Display& d = m.display();
  if (esc_sent_) {  // the report waits for a key (or Esc is still on its way to a poll)
    key(h, 300 * kMs, 'k', 0x25);
    return;
  }
  if (style_.early_esc > 0 && chance(style_.early_esc)) return esc(h);
  if (d.mode() != DisplayMode::kGraphics) {  // the title: any movement starts a game
    title_x_ = 100 + below(440);
    title_y_ = 100 + below(280);
    move(h, 20 * kMs + static_cast<uint64_t>(below(200)) * kMs, title_x_, title_y_);
    return;
  }
  if (Placed == 6) {  // the pause after the last piece, then the face: move into the face
    if (!seen_six_) {
      seen_six_ = true;
      ++finished_;
    }
    if (finished_ >= games_) return esc(h);
    move(h, 30 * kMs, 320 - 40 + below(80), 240 - 40 + below(80));
    return;
  }
  seen_six_ = false;
  if (style_.idle > 0 && chance(style_.idle)) {  // hands off the mouse: the game times out
    ++timeouts_;
    h.Add(EventHost::Event::Idle(h.now() + 61 * 1000 * kMs));
    return;
  }
  if (chance(style_.stray_key)) {
    static constexpr int kKeys[][2] = {{'a', 0x1E}, {0, 0x48}, {0, 0x3B}, {13, 0x1C}, {' ', 0x39}};
    const auto& k = kKeys[below(5)];
    key(h, 20 * kMs, k[0], k[1]);
  }
  const int button = chance(style_.right_button) ? 1 : 0;
  // The piece being carried: lifted, and its hole still empty.
  int carried = 0;
  for (int k = 1; k <= 6; ++k)
    if (PieceX[k] == 1000 && !HoleFilled(d, k)) carried = k;
  if (carried != 0) {
    int target = carried;
    if (chance(style_.wrong_hole)) target = 1 + (carried + below(5)) % 6;  // another hole
    const PieceInfo& p = Pieces[target];
    const int x = p.hx + below(5), y = HoleY + below(5);
    // A few steps on the way, then the hole, then the click.
    const int steps = 1 + below(3);
    const int x0 = m.mouse().x(), y0 = m.mouse().y();
    uint64_t t = 0;
    for (int s = 1; s <= steps; ++s) {
      t += (15 + static_cast<uint64_t>(below(40))) * kMs;
      move(h, t, x0 + (x - x0) * s / steps, y0 + (y - y0) * s / steps);
    }
    click(h, t + 40 * kMs, button);
    return;
  }
  if (chance(style_.miss_click)) {  // a click on the floor, away from every piece
    for (int tries = 0; tries < 20; ++tries) {
      const int x = below(640), y = 170 + below(310);
      bool clear = true;
      for (int k = 1; k <= 6; ++k)
        if (PieceX[k] != 1000 && std::abs(x - PieceX[k]) < 80 && std::abs(y - PieceY[k]) < 80)
          clear = false;
      if (!clear) continue;
      move(h, 30 * kMs, x, y);
      click(h, 70 * kMs, button);
      return;
    }
  }
  // A piece still on the floor: over it, then click.
  int left[6], n = 0;
  for (int k = 1; k <= 6; ++k)
    if (PieceX[k] != 1000) left[n++] = k;
  if (n == 0) {  // nothing to do: nudge the pointer
    move(h, 30 * kMs, 320 + below(9), 300 + below(9));
    return;
  }
  const int k = left[below(n)];
  const int reach = static_cast<int>(Pieces[k].r) / 2;
  move(h, (20 + static_cast<uint64_t>(below(60))) * kMs, PieceX[k] - reach + below(2 * reach + 1),
       PieceY[k] - reach + below(2 * reach + 1));
  click(h, 150 * kMs, button);
}

}  // namespace zp::fuzz
