// Benchmarks of presenting: a pointer move, a line of text and whole pictures, composed by the
// presenter when the host asks and, at scales 1 and 2, scaled into a window-sized surface.
//
// The argument is the surface scale: 0 composes only (what any host that shows the picture
// pays), 1 and 2 also scale the band into a 640x480 or 1280x960 surface, as the window host does
// without a GPU before it hands them to the display server. Counters "rows" and "pixels":
// picture rows and pixels a present shows (its changed rectangle).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "bench_host.h"
#include "game/game.h"
#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/services.h"

namespace zp::bench {
namespace {

// A machine over a showing host, installed as the one the program runs on.
struct Screen {
  HeadlessHost script;
  ShowingHost host;
  Machine machine{host};
  explicit Screen(int scale) : host(script, scale) {
    ResetProgramVariables();
    InstallMachine(&machine);
  }
  ~Screen() { InstallMachine(nullptr); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // A fresh board with its six pieces and the game's pointer shown, presented once.
  void Board() {
    DefineProgramData();
    EnterGraphicsMode();
    ResetPointer();
    SetUpGame();
    machine.PresentIfChanged();
  }
  // The title screen (its first line blinking), presented once.
  void Title() {
    EnterTextMode();
    SetTextColour(17);
    PlaceCursor(11, 14);
    WriteLine("ZEPHORANDULE");
    SetTextColour(1);
    PlaceCursor(13, 10);
    WriteLine("Move mouse to begin.");
    PlaceCursor(14, 10);
    WriteLine("Press [Esc] to quit.");
    machine.PresentIfChanged();
  }
  void Report(benchmark::State& state) {
    const auto shown = static_cast<double>(host.presents > 0 ? host.presents : 1);
    state.counters["rows"] = static_cast<double>(host.rows) / shown;
    state.counters["pixels"] = static_cast<double>(host.pixels) / shown;
    if (host.presents != state.iterations()) state.SkipWithError("not every step presented");
  }
};

int Scale(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// The pointer goes round a circle of radius 100 below the board in 200 moves (two seconds of
// a pointer moved at 100 moves a second): 1 to 4 pixels a move, a rectangle of 17 to 20 rows and
// columns.
void BM_PresentPointerMove(benchmark::State& state) {
  Screen screen(Scale(state));
  screen.Board();
  std::array<Point, 200> circle{};
  for (size_t i = 0; i < circle.size(); ++i) {
    const double a =
        2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(circle.size());
    circle[i] = {static_cast<int>(std::lround(320 + 100 * std::cos(a))),
                 static_cast<int>(std::lround(320 + 100 * std::sin(a)))};
  }
  screen.host.presents = screen.host.rows = screen.host.pixels = 0;
  size_t i = 0;
  for (auto _ : state) {
    i = (i + 1) % circle.size();
    screen.machine.mouse().HostMoved(circle[i].x, circle[i].y);
    benchmark::DoNotOptimize(screen.machine.PresentIfChanged());
  }
  screen.Report(state);
}

// Everything on the board changed: all 480 rows.
void BM_PresentWholeGraphics(benchmark::State& state) {
  Screen screen(Scale(state));
  screen.Board();
  screen.host.presents = screen.host.rows = screen.host.pixels = 0;
  for (auto _ : state) {
    screen.machine.display().touch();
    benchmark::DoNotOptimize(screen.machine.PresentIfChanged());
  }
  screen.Report(state);
}

// One line of the title rewritten: one text row, 16 picture rows of 720.
void BM_PresentTextLine(benchmark::State& state) {
  Screen screen(Scale(state));
  screen.Title();
  screen.host.presents = screen.host.rows = screen.host.pixels = 0;
  bool upper = false;
  for (auto _ : state) {
    upper = !upper;
    PlaceCursor(13, 10);
    WriteLine(upper ? "Move mouse to BEGIN." : "Move mouse to begin.");
    benchmark::DoNotOptimize(screen.machine.PresentIfChanged());
  }
  screen.Report(state);
}

// The whole text screen: all 400 rows of 720.
void BM_PresentWholeText(benchmark::State& state) {
  Screen screen(Scale(state));
  screen.Title();
  screen.host.presents = screen.host.rows = screen.host.pixels = 0;
  for (auto _ : state) {
    screen.machine.display().touch();
    benchmark::DoNotOptimize(screen.machine.PresentIfChanged());
  }
  screen.Report(state);
}

BENCHMARK(BM_PresentPointerMove)->ArgName("scale")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_PresentWholeGraphics)->ArgName("scale")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_PresentTextLine)->ArgName("scale")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_PresentWholeText)->ArgName("scale")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace zp::bench
