// Benchmark of a whole game on the headless host: the title, the board, the six pieces carried
// and dropped, the face, and the next board, from a fresh machine each time.
//
// Input comes as a person gives it: the pointer glides to each piece and on to its hole at 100
// moves a second. Virtual time jumps over every wait, so what is timed is the CPU the program
// itself needs for a whole game. BM_WholeGame is the headless host as the tests use it (it
// composes nothing); BM_WholeGameShown also composes every present and scales it into a
// 640x480 surface, as the window host does without a GPU. BM_FreshMachine is the part of
// either that comes before the program runs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <utility>

#include "bench_host.h"
#include "game/game.h"
#include "game/pieces.h"
#include "host/headless/headless_host.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "support/whole_game.h"

namespace zp::bench {
namespace {

constexpr double kMoveSeconds = 0.01;  // 100 moves a second

struct Layout {
  std::array<int16_t, 7> x{}, y{};
  int16_t board = 0, piece = 0;
  bool operator==(const Layout&) const = default;
};

Layout CurrentLayout() {
  Layout l;
  for (size_t k = 1; k <= 6; ++k) {
    l.x[k] = PieceX[k];
    l.y[k] = PieceY[k];
  }
  l.board = BoardColour;
  l.piece = PieceColour;
  return l;
}

// One run of the program from a clean start, on the scripted host or through a showing host.
struct Run {
  HeadlessHost script;
  ShowingHost showing;
  Machine machine;
  // 20 moves to each piece, 40 on to its hole.
  WholeGameScript game{script, {20, kMoveSeconds}, {40, kMoveSeconds}};

  explicit Run(bool shown)
      : showing(script, shown ? 1 : 0), machine(shown ? static_cast<Host&>(showing) : script) {
    ResetProgramVariables();
    InstallMachine(&machine);
    game.Title();
  }
  ~Run() { InstallMachine(nullptr); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Plays the first game through the layout `first` and moves into the face.
  void ScriptWholeGame(const Layout& first) {
    game.FirstGame(first.x, first.y);
    // From below the face into it: the next board.
    game.GlideTo(kSixthDrop + 2, 330, 250, {10, kMoveSeconds});
    script.StopAt(kSixthDrop + 3);
  }
  // Runs until the script has ended and the program waits; false when it ended otherwise.
  bool Play() {
    try {
      RunProgram();
    } catch (const ScriptEnded&) {
      return true;
    } catch (const ProgramExit&) {
      return false;
    }
    return false;
  }
};

// The first board's layout for the fixed time of day.
Layout FirstLayout() {
  Run run(false);
  run.script.StopAt(kTitleMove + 0.5);
  run.Play();
  return CurrentLayout();
}

void WholeGame(benchmark::State& state, bool shown) {
  const Layout first = FirstLayout();
  int presents = 0, moves = 0;
  bool next_board = true;
  for (auto _ : state) {
    Run run(shown);
    run.ScriptWholeGame(first);
    next_board &= run.Play();
    // A new game: other colours or layout, nothing placed, the face gone.
    next_board &= !(CurrentLayout() == first) && Placed == 0 &&
                  run.machine.display().pixel(320, 165) == 0 && run.script.scriptDone();
    presents = run.script.presents() + static_cast<int>(run.showing.presents);
    moves = run.game.moves();
  }
  if (!next_board) state.SkipWithError("the game did not reach the next board");
  state.counters["presents"] = presents;
  state.counters["moves"] = moves;
}

// What a whole game spends before the program starts: a fresh machine and its host.
void BM_FreshMachine(benchmark::State& state) {
  for (auto _ : state) {
    Run run(false);
    benchmark::DoNotOptimize(run.machine.display().memory());
  }
}

void BM_WholeGame(benchmark::State& state) { WholeGame(state, false); }
void BM_WholeGameShown(benchmark::State& state) { WholeGame(state, true); }

BENCHMARK(BM_FreshMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeGameShown)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zp::bench
