// Vectors over calloc's zeroed memory hold what plain vectors hold through every sequence of
// growing, shrinking, filling and copying; and display memory is all zero again at each entry
// to the graphics mode, whatever was drawn anywhere in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/zeroed_allocator.h"

namespace zp {
namespace {

// Random operations on a ZeroedVector and a std::vector side by side: after each, the same
// elements. Regrowing after a shrink (by resize or ResizeFresh) is where a skipped
// value-initialisation would show the old values again.
template <typename T>
void MatchesPlainVector(uint32_t seed) {
  std::mt19937 rng(seed);
  auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ZeroedVector<T> z;
  std::vector<T> plain;
  for (int step = 0; step < 3000; ++step) {
    const auto n = static_cast<size_t>(any(0, 70000));  // across calloc's own mmap threshold
    switch (any(0, 7)) {
      case 0:
        z.resize(n);
        plain.resize(n);
        break;
      case 7:  // the resize that reads nothing of a fresh block; any other resizes as usual
        ResizeFresh(z, n);
        plain.resize(n);
        break;
      case 1:
        z.resize(z.size() / 2);
        plain.resize(plain.size() / 2);
        break;
      case 2: {
        const auto v = static_cast<T>(any(1, 255));
        z.assign(static_cast<size_t>(any(0, 5000)), v);
        plain.assign(z.size(), v);
        break;
      }
      case 3:
        for (size_t i = 0; i < z.size(); i += static_cast<size_t>(any(1, 97))) {
          z[i] = static_cast<T>(any(0, 255));
          plain[i] = z[i];
        }
        break;
      case 4: {
        const auto v = static_cast<T>(any(0, 255));
        z.push_back(v);
        plain.push_back(v);
        break;
      }
      case 5: {
        ZeroedVector<T> copy = z;
        z = std::move(copy);
        break;
      }
      default:
        z.clear();
        plain.clear();
        if (any(0, 1) == 0) {
          z.shrink_to_fit();
          plain.shrink_to_fit();
        }
        break;
    }
    ASSERT_EQ(z.size(), plain.size()) << "step " << step;
    ASSERT_TRUE(std::equal(z.begin(), z.end(), plain.begin())) << "step " << step;
  }
}

TEST(ZeroedVector, HoldsWhatAPlainVectorHolds) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    MatchesPlainVector<uint8_t>(seed);
    MatchesPlainVector<uint32_t>(seed);
  }
}

// Display memory written at single bytes anywhere (the visible page, the stores behind it, the
// first and last byte of a block and of the whole memory), then the graphics mode entered anew.
TEST(DisplayMemory, EnteringGraphicsClearsEveryByteWrittenAnywhere) {
  const std::vector<std::vector<size_t>> writes = {
      {0},
      {4095},
      {4096},
      {static_cast<size_t>(kScreenWidth * kScreenHeight) - 1},
      {static_cast<size_t>(kScreenWidth * kScreenHeight)},
      {static_cast<size_t>(kDisplayBytes) - 1},
      {1, 5000, 300000, 400001, static_cast<size_t>(kDisplayBytes) - 4097},
  };
  for (const std::vector<size_t>& at : writes) {
    Display d;
    d.EnterGraphicsMode();
    for (const size_t i : at) d.memory()[i] = 9;
    d.EnterTextMode();
    d.EnterGraphicsMode();
    size_t nonzero = 0;
    for (size_t i = 0; i < static_cast<size_t>(kDisplayBytes); ++i) nonzero += d.memory()[i] != 0;
    EXPECT_EQ(nonzero, 0u) << "first write at " << at.front();
  }
  // Drawn over the whole visible page, then entered again.
  Display d;
  d.EnterGraphicsMode();
  d.FillBox(0, 0, kScreenWidth - 1, kScreenHeight - 1, 12);
  d.EnterGraphicsMode();
  size_t nonzero = 0;
  for (size_t i = 0; i < static_cast<size_t>(kDisplayBytes); ++i) nonzero += d.memory()[i] != 0;
  EXPECT_EQ(nonzero, 0u);
}

}  // namespace
}  // namespace zp
