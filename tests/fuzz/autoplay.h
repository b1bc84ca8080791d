// A player for the campaign: random but valid play, decided each time the program waits,
// reproducible from its seed.
#pragma once
#include <cstdint>

#include "fuzz/event_host.h"

namespace zp::fuzz {

// How the player strays from the shortest way through a board; each a chance per decision.
struct PlayStyle {
  double miss_click = 0.08;   // a click on the floor away from every piece
  double wrong_hole = 0.08;   // a carried piece clicked over another hole first
  double stray_key = 0.04;    // a key that is not Esc (a letter, an arrow, a function key)
  double right_button = 0.2;  // the right button instead of the left
  double idle = 0.0;          // leave the mouse alone for 61 s: the game times out
  double early_esc = 0.0;     // Esc before the games are done (title, board, carry, face)
};

class AutoPlayer {
 public:
  // Plays `games` boards to the end, then quits with Esc and answers the report with a key.
  AutoPlayer(uint64_t seed, int games, PlayStyle style = {});
  // The host's on_idle: the next action, from what the program shows now.
  void operator()(EventHost& host);

  int finished() const { return finished_; }  // boards completed
  int timeouts() const { return timeouts_; }  // idle spells begun
  bool quitting() const { return esc_sent_; }

 private:
  uint64_t next();
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(double p) { return static_cast<double>(next() % 1000000) < p * 1e6; }
  void move(EventHost& h, uint64_t after_us, int x, int y);
  void click(EventHost& h, uint64_t after_us, int button);
  void key(EventHost& h, uint64_t after_us, int ascii, int scan);
  void esc(EventHost& h);

  uint64_t state_;
  int games_;
  PlayStyle style_;
  int finished_ = 0;
  int timeouts_ = 0;
  bool esc_sent_ = false;
  bool seen_six_ = false;
  int title_x_ = 320, title_y_ = 240;
};

}  // namespace zp::fuzz
