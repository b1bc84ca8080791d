// The drawing services' circles, arcs and region fill as they were written first, kept as the
// reference the faster ones are held to (pixel for pixel, and the rectangle marked).
#include "platform/draw_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace zp::reference {
namespace {

constexpr int64_t kWidth = kScreenWidth;
constexpr int64_t kHeight = kScreenHeight;
constexpr int64_t kPixels = kWidth * kHeight;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool OnScreen(int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; }

// Writes palette index c at (x, y) when that is on the visible page; any int64 is safe.
void Put(uint8_t* memory, int64_t x, int64_t y, uint8_t c) {
  if (OnScreen(x, y)) memory[y * kWidth + x] = c;
}

// Largest s with s * s <= v.
uint64_t ISqrt(uint64_t v) {
  constexpr uint64_t kMax = 0xFFFFFFFFu;  // floor(sqrt(2^64 - 1))
  uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<long double>(v)));
  s = std::min(s, kMax);
  while (s * s > v) --s;
  while (s < kMax && (s + 1) * (s + 1) <= v) ++s;
  return s;
}

// The midpoint circle's first-octant column at row y (0 <= y < r): the largest x with
// (x - 1/2)^2 < r^2 - y^2, which is exactly where the incremental midpoint walk stands at y.
int64_t OctantX(int64_t r, int64_t y) {
  const uint64_t k = 4 * static_cast<uint64_t>(r * r - y * y);  // r > y >= 0
  uint64_t t = ISqrt(k - 1);                                    // largest t with t^2 < k
  if (t % 2 == 0) --t;                                          // t = 2x - 1 is odd
  return static_cast<int64_t>((t + 1) / 2);
}

// Visits the offsets (dx, dy) of the midpoint circle of radius r >= 0 around (cx, cy), but
// only for octant rows that can reach the screen, so the work is bounded for any radius.
// An offset may be visited more than once. The walk's last step onto the diagonal is left
// out when it did not move across (it would make a doubled corner with its mirror image).
// The rows (or columns) a circle of radius r around row (column) y can touch, as ints (r of
// either sign).
int CircleLow(int64_t y, int64_t r) {
  return static_cast<int>(std::clamp<int64_t>(y - std::abs(r), INT32_MIN, INT32_MAX));
}
int CircleHigh(int64_t y, int64_t r) {
  return static_cast<int>(std::clamp<int64_t>(y + std::abs(r), INT32_MIN, INT32_MAX));
}

template <class Visit>
void ForEachCirclePixel(int64_t cx, int64_t cy, int64_t r, Visit&& visit) {
  if (r < 0) return;
  if (r == 0) {
    visit(int64_t{0}, int64_t{0});
    return;
  }
  // Every one of the eight mirrored points has cy +- y on a screen row or cx +- y on a
  // screen column, so only these windows of octant rows y matter.
  const std::pair<int64_t, int64_t> windows[] = {{-cy, kHeight - 1 - cy},
                                                 {cy - (kHeight - 1), cy},
                                                 {-cx, kWidth - 1 - cx},
                                                 {cx - (kWidth - 1), cx}};
  for (const auto& [first, last] : windows) {
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(last, r - 1);
    for (int64_t y = lo; y <= hi; ++y) {
      const int64_t x = OctantX(r, y);
      if (x < y) break;  // past the octant, and so is every later row
      if (x == y && y > 0 && OctantX(r, y - 1) == x) continue;
      visit(x, y);
      visit(-x, y);
      visit(x, -y);
      visit(-x, -y);
      visit(y, x);
      visit(-y, x);
      visit(y, -x);
      visit(-y, -x);
    }
  }
}

// An angle in radians brought into [0, 2pi).
double NormaliseAngle(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi) a -= kTwoPi;
  return a;
}

// Scratch for FillRegion, made once per thread: bitmaps of filled and queued pixels and a
// stack that never outgrows its reservation (each pixel is queued at most once). Between
// fills the bitmaps are all clear: a fill clears the rows it set bits in when it ends.
struct FillScratch {
  std::vector<uint64_t> filled;
  std::vector<uint64_t> queued;
  std::vector<uint32_t> stack;

  FillScratch() : filled(kPixels / 64), queued(kPixels / 64) { stack.reserve(kPixels); }
  // Clears the bits of rows top..bottom, the only rows a fill sets bits in.
  void clearRows(int top, int bottom) {
    constexpr auto kWordsPerRow = static_cast<size_t>(kWidth / 64);
    static_assert(kWidth % 64 == 0);
    const auto from = static_cast<std::ptrdiff_t>(static_cast<size_t>(top) * kWordsPerRow);
    const auto to = static_cast<std::ptrdiff_t>(static_cast<size_t>(bottom + 1) * kWordsPerRow);
    std::fill(filled.begin() + from, filled.begin() + to, 0);
    std::fill(queued.begin() + from, queued.begin() + to, 0);
  }
  static bool test(const std::vector<uint64_t>& bits, uint32_t i) {
    return (bits[i / 64] >> (i % 64)) & 1;
  }
  static void set(std::vector<uint64_t>& bits, uint32_t i) {
    bits[i / 64] |= uint64_t{1} << (i % 64);
  }
  // Sets bits lo..hi (inclusive), a word at a time.
  static void setRange(std::vector<uint64_t>& bits, uint32_t lo, uint32_t hi) {
    const uint32_t first = lo / 64, last = hi / 64;
    const uint64_t head = ~uint64_t{0} << (lo % 64);
    const uint64_t tail = ~uint64_t{0} >> (63 - hi % 64);
    if (first == last) {
      bits[first] |= head & tail;
      return;
    }
    bits[first] |= head;
    for (uint32_t w = first + 1; w < last; ++w) bits[w] = ~uint64_t{0};
    bits[last] |= tail;
  }
};

// The region fill's border test, eight pixels at a time: which of the bytes at i.. (any
// alignment) have low four bits equal to the border colour's, and the runs they bound.
class BorderScan {
 public:
  BorderScan(const uint8_t* memory, uint8_t border) : mem_(memory), pattern_(border * kOnes) {}
  bool at(int64_t i) const { return (mem_[i] & 15) == (pattern_ & 15); }
  // The first border pixel in from..to, or to + 1 when there is none.
  int64_t NextBorder(int64_t from, int64_t to) const { return Next(from, to, true); }
  // The first pixel in from..to that is no border, or to + 1 when there is none.
  int64_t NextOpen(int64_t from, int64_t to) const { return Next(from, to, false); }
  // The last border pixel in from..to, or from - 1 when there is none.
  int64_t LastBorder(int64_t from, int64_t to) const {
    for (; to - 7 >= from; to -= 8) {
      if (const uint64_t m = Borders(to - 7)) return to - 7 + (63 - std::countl_zero(m)) / 8;
    }
    for (; to >= from; --to) {
      if (at(to)) return to;
    }
    return from - 1;
  }

 private:
  static constexpr uint64_t kOnes = 0x0101010101010101ull;
  // Bit 7 of each byte of the eight at i set where that pixel is border.
  uint64_t Borders(int64_t i) const {
    uint64_t w;
    std::memcpy(&w, mem_ + i, sizeof w);
    // Bytes 0..15 after the mask: adding 0x7F sets bit 7 exactly where a byte is not zero.
    const uint64_t x = (w & (15 * kOnes)) ^ pattern_;
    return ~(x + 0x7F * kOnes) & (0x80 * kOnes);
  }
  int64_t Next(int64_t from, int64_t to, bool border) const {
    for (; from + 7 <= to; from += 8) {
      const uint64_t m = border ? Borders(from) : ~Borders(from) & (0x80 * kOnes);
      if (m != 0) return from + std::countr_zero(m) / 8;
    }
    for (; from <= to; ++from) {
      if (at(from) == border) return from;
    }
    return to + 1;
  }
  const uint8_t* mem_;
  uint64_t pattern_;
};

// The rectangle a circle of radius r around (x, y) marks.
Rect CircleArea(int x, int y, int r) {
  return Rect{CircleLow(x, r), CircleLow(y, r), CircleHigh(x, r), CircleHigh(y, r)};
}

}  // namespace

Rect DrawCircle(uint8_t* mem, int x, int y, int r, int colour) {
  const auto c = static_cast<uint8_t>(colour & 15);
  ForEachCirclePixel(x, y, r, [&](int64_t dx, int64_t dy) { Put(mem, x + dx, y + dy, c); });
  return CircleArea(x, y, r);
}

Rect DrawArc(uint8_t* mem, int x, int y, int r, int colour, float start, float end) {
  const auto c = static_cast<uint8_t>(colour & 15);
  if (!std::isfinite(start) || !std::isfinite(end)) return Rect{};
  // A sweep of a whole turn or more is the whole circle (fmod would make 0..2pi empty).
  const bool whole = static_cast<double>(end) - static_cast<double>(start) >= kTwoPi;
  const double from = NormaliseAngle(start);
  double sweep = NormaliseAngle(end) - from;
  if (sweep < 0) sweep += kTwoPi;
  // Ends are widened by half a pixel's angle so the pixel nearest each end is kept.
  const double slack = r > 0 ? 0.5 / r : 0.0;
  ForEachCirclePixel(x, y, r, [&](int64_t dx, int64_t dy) {
    if (!whole && (dx != 0 || dy != 0)) {
      // Screen y grows downwards; angles grow counter-clockwise as seen.
      const double angle = std::atan2(static_cast<double>(-dy), static_cast<double>(dx));
      const double past = NormaliseAngle(angle - from);
      if (past > sweep + slack && past < kTwoPi - slack) return;
    }
    Put(mem, x + dx, y + dy, c);
  });
  return CircleArea(x, y, r);
}

Rect FillRegion(uint8_t* mem, int x, int y, int fill, int border) {
  const auto f = static_cast<uint8_t>(fill & 15);
  const auto b = static_cast<uint8_t>(border & 15);
  const BorderScan scan(mem, b);
  if (!OnScreen(x, y) || scan.at(y * kWidth + x)) {
    return Rect{};
  }
  // Scanline fill: each popped seed fills its whole run between border pixels, then queues
  // the first pixel of every run next to it above and below. The bitmaps, not the colours,
  // say what is done, so fill-coloured pixels inside the region are crossed like any other.
  thread_local FillScratch scratch;
  scratch.stack.clear();
  auto queue = [&](uint32_t i) {
    if (FillScratch::test(scratch.filled, i) || FillScratch::test(scratch.queued, i)) return;
    FillScratch::set(scratch.queued, i);
    scratch.stack.push_back(i);
  };
  queue(static_cast<uint32_t>(y * kWidth + x));
  int top_row = y, bottom_row = y, left_column = x, right_column = x;
  while (!scratch.stack.empty()) {
    const uint32_t seed = scratch.stack.back();
    scratch.stack.pop_back();
    if (FillScratch::test(scratch.filled, seed)) continue;
    constexpr auto kRow = static_cast<uint32_t>(kWidth);
    const uint32_t row = seed / kRow * kRow;
    const auto row_index = static_cast<int>(seed / kRow);
    top_row = std::min(top_row, row_index);
    bottom_row = std::max(bottom_row, row_index);
    const auto lo = static_cast<uint32_t>(scan.LastBorder(row, int64_t{seed} - 1) + 1);
    const auto hi = static_cast<uint32_t>(scan.NextBorder(int64_t{seed} + 1, row + kRow - 1) - 1);
    std::memset(mem + lo, f, hi - lo + 1);
    FillScratch::setRange(scratch.filled, lo, hi);
    left_column = std::min(left_column, static_cast<int>(lo - row));
    right_column = std::max(right_column, static_cast<int>(hi - row));
    // Rows above and below; a filled pixel may now look like border (fill == border),
    // which is fine since its run is done.
    for (const int64_t shift : {-kWidth, kWidth}) {
      const int64_t base = static_cast<int64_t>(row) + shift;
      if (base < 0 || base >= kPixels) continue;
      const int64_t end = int64_t{hi} + shift;
      for (int64_t n = scan.NextOpen(int64_t{lo} + shift, end); n <= end;
           n = scan.NextOpen(scan.NextBorder(n + 1, end) + 1, end)) {
        queue(static_cast<uint32_t>(n));
      }
    }
  }
  scratch.clearRows(top_row, bottom_row);
  return Rect{left_column, top_row, right_column, bottom_row};
}

}  // namespace zp::reference
