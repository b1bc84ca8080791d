// Input in bursts against the same input spread out: random scripts of valid and stray play
// grouped into bursts, the game's whole state after each, and the situations the bursts met.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/event_host.h"
#include "fuzz/runner.h"

namespace zp::fuzz {

// Everything of the game and the machine a burst could leave different: the game's variables,
// display memory and the text screen, the driver, the keyboard buffer, the timer, the BIOS
// communication byte, and how the launch ended.
struct GameState {
  std::array<int16_t, 30> variables{};  // Placed, QuitFlag, MouseX/Y, OldX/Y, pieces, colours
  uint64_t display_hash = 0;            // mode, display memory, text cells, colour, cursor
  std::array<int, 12> driver{};         // x, y, visibility, ranges, presses, held, hot spot
  std::vector<uint16_t> keys;           // the keyboard buffer, oldest first
  bool timer_armed = false;
  uint64_t timer_expiry_tick = 0;
  uint8_t launcher_code = 0;
  friend bool operator==(const GameState&, const GameState&) = default;
};
// What differs between two states, for a failure message.
std::string Difference(const GameState& a, const GameState& b);
// The state of the installed machine and the game's variables now.
GameState CurrentState(Machine& machine);

// Where a burst came: what the program was doing when its first event was handed on.
enum class Situation : uint8_t { kTitle, kBoard, kCarrying, kDrop, kPause, kFace, kReport, kEsc };
inline constexpr int kSituations = 8;
const char* SituationName(Situation s);

// A script: the campaign player's play (1 board, stray clicks, wrong holes, keys, the right
// button, now and then an idle spell that times out or an early Esc, then Esc and the report's
// key), its events grouped into bursts of 1 to 8 (each event of a burst at the time of its
// first) with stray events mixed in. Reproducible from the seed.
std::vector<EventHost::Event> MakeBurstScript(uint64_t seed);

// A moment of the game as the trace notes it: the mode, Placed, the pieces lifted, QuitFlag, the
// communication byte, the title colour; kind 1 marks a launch's end, 2 a finding.
struct Moment {
  uint8_t kind = 0;
  bool graphics = false;
  int16_t placed = 0, quit = 0, title = 0;
  uint8_t lifted = 0, code = 0;
  friend bool operator==(const Moment&, const Moment&) = default;
};
std::string MomentText(const Moment& m);

struct ScriptRun {
  std::vector<GameState> ends;  // each launch's state as it ended
  // The game's moments in order: games, lifts, drops, modes. Kept in room taken before the run,
  // so that noting them allocates nothing while the heap is watched (sanitizer builds).
  std::vector<Moment> trace;
  std::string finding;
  RunStats stats;
  std::array<int, kSituations> situations{};  // bursts met in each situation (burst runs only)
};
// Plays the script in a fresh empty directory of the caller's (no launcher: Esc ends in the
// report): in bursts (each burst at one moment) or spread (one event per wait of the program).
// `at_wait`, when given, sees the machine each time the program waits.
ScriptRun PlayScript(const std::vector<EventHost::Event>& script, bool spread,
                     const std::function<void(Machine&)>& at_wait = nullptr);

// Plays the script both ways; empty when they agree, else what differs.
std::string CompareBurstsWithSpread(const std::vector<EventHost::Event>& script,
                                    std::array<int, kSituations>* situations = nullptr);

}  // namespace zp::fuzz
