// Benchmarks of the block store on the largest block the game moves: 16 groups x 129 rows.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "blockstore/blockstore.h"
#include "platform/display.h"

namespace {

// Times block copies between the screen and two stores: three benchmarks repeat a single copy
// through one shared loop, and a fourth chains three copies into a drag step.
constexpr int kWidth = 16;
// Counts groups, not rows: 16 groups x 129 rows = 2064, so it must change along with kWidth.
constexpr int kTotal = 2064;
constexpr int kX = 320 - 64;
constexpr int kY = 240 - 64;
constexpr int64_t kBlockBytes = int64_t{kTotal} * zp::kGroupPixels;

zp::Display& ReadyDisplay() {
  // Static, so the benchmarks share one display; each call refills the pixels to give them the
  // same starting screen.
  static zp::Display display;
  display.EnterGraphicsMode();
  for (int i = 0; i < zp::kScreenWidth * zp::kScreenHeight; ++i) {
    display.memory()[i] = static_cast<uint8_t>(i % 16);
  }
  return display;
}

void Run(benchmark::State& state, zp::Store store, zp::Direction direction) {
  zp::Display& display = ReadyDisplay();
  for (auto _ : state) {
    zp::CopyBlock(display, store, direction, kX, kY, kWidth, kTotal);
    // Makes the compiler treat the pixels as used, so the copy is not optimised away.
    benchmark::DoNotOptimize(display.memory());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_SaveBackground(benchmark::State& state) {
  Run(state, zp::Store::kBackground, zp::Direction::kToStore);
}
void BM_DrawPiece(benchmark::State& state) {
  Run(state, zp::Store::kPiece, zp::Direction::kToScreen);
}
void BM_RestoreBackground(benchmark::State& state) {
  Run(state, zp::Store::kBackground, zp::Direction::kToScreen);
}

// One step of a dragged piece: put back the old background, keep the new one, draw the piece.
void BM_Move(benchmark::State& state) {
  zp::Display& display = ReadyDisplay();
  int x = kX;
  for (auto _ : state) {
    zp::CopyBlock(display, zp::Store::kBackground, zp::Direction::kToScreen, x, kY, kWidth, kTotal);
    // Alternates between 256 and 264, after the restore has used the old position.
    x = x == kX ? kX + 8 : kX;
    // Must precede the draw, or the piece itself would be saved as background.
    zp::CopyBlock(display, zp::Store::kBackground, zp::Direction::kToStore, x, kY, kWidth, kTotal);
    zp::CopyBlock(display, zp::Store::kPiece, zp::Direction::kToScreen, x, kY, kWidth, kTotal);
    benchmark::DoNotOptimize(display.memory());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 3 * kBlockBytes);
}

BENCHMARK(BM_SaveBackground);
BENCHMARK(BM_DrawPiece);
BENCHMARK(BM_RestoreBackground);
BENCHMARK(BM_Move);

}  // namespace
