// Benchmarks of the window host's scaler: a band of the picture and the whole picture, scaled
// into a window surface at scales 1 (640x480) and 2 (1280x960), plain and with the CRT look.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/sdl/scaler.h"
#include "host/sdl/window_geometry.h"
#include "platform/types.h"

namespace {

// Arguments: the scale, then the source rows scaled (from row 300 on; 480 is the whole picture).
template <bool kCrt>
void BM_ScaleBand(benchmark::State& state) {
  const auto scale = static_cast<int>(state.range(0));
  const auto rows = static_cast<int>(state.range(1));
  const int w = zp::kScreenWidth * scale, h = zp::kScreenHeight * scale;
  std::vector<uint32_t> src(static_cast<size_t>(zp::kScreenWidth) * zp::kScreenHeight);
  for (size_t i = 0; i < src.size(); ++i) src[i] = zp::kPalette[i % 16];
  std::vector<uint32_t> dst(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<int> columns;
  std::vector<uint32_t> glow;
  const zp::Viewport v = zp::FitViewport(w, h);
  const zp::RowBand band = rows >= zp::kScreenHeight ? zp::RowBand{0, zp::kScreenHeight - 1}
                                                     : zp::RowBand{300, 300 + rows - 1};
  int64_t written = 0;
  for (auto _ : state) {
    const zp::RowBand out = kCrt ? zp::ScaleBandCrt(src.data(), zp::kScreenWidth, zp::kScreenHeight,
                                                    band, dst.data(), w, v, columns, glow)
                                 : zp::ScaleBand(src.data(), zp::kScreenWidth, zp::kScreenHeight,
                                                 band, dst.data(), w, v, columns);
    written += out.last - out.first + 1;
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  if (written != int64_t{band.last - band.first + 1} * scale * state.iterations())
    state.SkipWithError("the scaler wrote other rows than the band's");
  state.SetBytesProcessed(written * w * static_cast<int64_t>(sizeof(uint32_t)));
}

BENCHMARK(BM_ScaleBand<false>)
    ->Name("BM_ScaleBand")
    ->ArgNames({"scale", "rows"})
    ->Args({1, 17})
    ->Args({1, 480})
    ->Args({2, 17})
    ->Args({2, 480});
BENCHMARK(BM_ScaleBand<true>)
    ->Name("BM_ScaleBandCrt")
    ->ArgNames({"scale", "rows"})
    ->Args({1, 17})
    ->Args({1, 480})
    ->Args({2, 17})
    ->Args({2, 480});

}  // namespace
