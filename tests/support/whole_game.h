// Test and benchmark support: the whole first game, largest piece first, on the headless host.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/headless/headless_host.h"

namespace zp {

// A time of day whose two games differ in colours and in layout.
inline constexpr double kWholeGameTimeOfDay = 9 * 3600 + 17 * 60 + 3.25;
inline constexpr double kTitleMove = 2;   // past the title's one-second pause
inline constexpr double kFirstCarry = 3;  // then one piece a second, largest first
inline constexpr double kSixthDrop = kFirstCarry + 5 + 0.75;
// A pointer position that drops piece k: rounded down to 8, it is within the hole's tolerance.
inline constexpr std::array<int, 7> kDropX = {0, 32, 96, 184, 288, 408, 552};
inline constexpr int kDropY = 80;

// How the pointer goes to a place: `moves` motions (at least 1) evenly along the straight way
// from where it was, `seconds` apart, the first `seconds` after the glide starts.
struct Glide {
  int moves = 1;
  double seconds = 0;
};

// Writes the game into a host's script: the time of day and the title move, then for each
// piece (6 down to 1, piece k at second kFirstCarry + 6 - k) the glide to it landing on its
// second, the pick-up with the left button 0.25 s later, the carry gliding from the pick-up
// onto (kDropX[k], kDropY), and the drop at 0.75 s with button k % 2 (either button drops).
class WholeGameScript {
 public:
  WholeGameScript(HeadlessHost& host, Glide to_piece, Glide carry)
      : host_(host), to_piece_(to_piece), carry_(carry) {}

  // The fixed time of day and the pointer moved at kTitleMove to (100, 100), which ends the title.
  void Title() {
    host_.SetTimeOfDay(kWholeGameTimeOfDay);
    x_ = 100;
    y_ = 100;
    host_.At(kTitleMove).Move(x_, y_);
  }
  // The six pieces carried from where the first board has them (index 1..6) into their holes;
  // the sixth drop is at kSixthDrop, after which the face comes.
  void FirstGame(std::span<const int16_t, 7> x, std::span<const int16_t, 7> y) {
    double t = kFirstCarry;
    for (size_t k = 6; k >= 1; --k, t += 1) {
      GlideTo(t - to_piece_.moves * to_piece_.seconds, x[k], y[k], to_piece_);
      host_.At(t + 0.25).Click(0);
      GlideTo(t + 0.25, kDropX[k], kDropY, carry_);
      host_.At(t + 0.75).Click(static_cast<int>(k % 2));
    }
  }
  // Moves the pointer from where it is to (tx, ty) as `glide` says, from second `start` on.
  void GlideTo(double start, int tx, int ty, Glide glide) {
    const int x0 = x_, y0 = y_;
    for (int i = 1; i <= glide.moves; ++i) {
      x_ = x0 + (tx - x0) * i / glide.moves;
      y_ = y0 + (ty - y0) * i / glide.moves;
      host_.At(start + i * glide.seconds).Move(x_, y_);
      ++moves_;
    }
  }
  // The motions the glides have scripted so far (the title move is not one).
  int moves() const { return moves_; }

 private:
  HeadlessHost& host_;
  Glide to_piece_, carry_;
  int x_ = 100, y_ = 100;  // where the scripted pointer is
  int moves_ = 0;
};

}  // namespace zp
