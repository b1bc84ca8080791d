// The display's drawing services: lines, boxes, circles, arcs and the region fill.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/display.h"

namespace zp {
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

// i * rise / run rounded to nearest, halves up; i, rise <= run < 2^32 (so nothing overflows).
int64_t RoundedShare(uint64_t i, uint64_t rise, uint64_t run) {
  return run == 0 ? 0 : static_cast<int64_t>((i * rise + run / 2) / run);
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

// The rows (or columns) a circle of radius r around row (column) y can touch, as ints (r of
// either sign).
int CircleLow(int64_t y, int64_t r) {
  return static_cast<int>(std::clamp<int64_t>(y - std::abs(r), INT32_MIN, INT32_MAX));
}
int CircleHigh(int64_t y, int64_t r) {
  return static_cast<int>(std::clamp<int64_t>(y + std::abs(r), INT32_MIN, INT32_MAX));
}

// The first-octant column at row y given the one at row y - 1 (x_before >= the answer): the
// midpoint walk steps in at most one column a row there, so this is a step or two.
int64_t OctantXAfter(int64_t r, int64_t y, int64_t x_before) {
  const uint64_t k = 4 * static_cast<uint64_t>(r * r - y * y);  // r > y >= 0
  uint64_t x = static_cast<uint64_t>(x_before);
  while (x > 0 && (2 * x - 1) * (2 * x - 1) >= k) --x;  // x <= r < 2^31: no overflow
  return static_cast<int64_t>(x);
}

// Visits the offsets (dx, dy) of the midpoint circle of radius r >= 0 around (cx, cy), but
// only for octant rows that can reach the screen, so the work is bounded for any radius.
// An offset may be visited more than once (where mirror images meet). The walk's last step
// onto the diagonal is left out when it did not move across (it would make a doubled corner
// with its mirror image).
template <class Visit>
void ForEachCirclePixel(int64_t cx, int64_t cy, int64_t r, Visit&& visit) {
  if (r < 0) return;
  if (r == 0) {
    visit(int64_t{0}, int64_t{0});
    return;
  }
  // Every one of the eight mirrored points has cy +- y on a screen row or cx +- y on a
  // screen column, so only these windows of octant rows y matter; overlapping ones are
  // merged, so that each row is visited once.
  const std::pair<int64_t, int64_t> windows[] = {{-cy, kHeight - 1 - cy},
                                                 {cy - (kHeight - 1), cy},
                                                 {-cx, kWidth - 1 - cx},
                                                 {cx - (kWidth - 1), cx}};
  std::pair<int64_t, int64_t> spans[4];
  int count = 0;
  for (const auto& [first, last] : windows) {
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(last, r - 1);
    if (lo <= hi) spans[count++] = {lo, hi};
  }
  for (int a = 1; a < count; ++a) {  // in order of their first row
    for (int b = a; b > 0 && spans[b] < spans[b - 1]; --b) std::swap(spans[b], spans[b - 1]);
  }
  int64_t next_row = 0;  // rows below it are done
  for (int s = 0; s < count; ++s) {
    const int64_t lo = std::max(spans[s].first, next_row);
    const int64_t hi = spans[s].second;
    if (lo > hi) continue;
    next_row = hi + 1;
    int64_t before = lo > 0 ? OctantX(r, lo - 1) : -1;  // the column at the row before
    int64_t x = OctantX(r, lo);
    for (int64_t y = lo; y <= hi; ++y) {
      if (y > lo) {
        before = x;
        x = OctantXAfter(r, y, x);
      }
      if (x < y) return;  // past the octant, and so is every later row
      if (x == y && y > 0 && before == x) continue;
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

}  // namespace

void Display::DrawLine(int x1, int y1, int x2, int y2, int colour) {
  const auto c = static_cast<uint8_t>(resolve(colour));
  // Walk the major axis ("a") from its lower end; the minor axis ("b") is the exact line
  // rounded to the nearest pixel, halves away from that end. The same pixels come out
  // whichever way round the end points are given.
  int64_t a1 = x1, b1 = y1, a2 = x2, b2 = y2;
  const bool steep = std::abs(b2 - b1) > std::abs(a2 - a1);
  if (steep) {
    std::swap(a1, b1);
    std::swap(a2, b2);
  }
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const auto n = static_cast<uint64_t>(a2 - a1);  // 0 .. 2^32 - 1
  const int64_t db = b2 - b1;
  const uint64_t rise = static_cast<uint64_t>(db < 0 ? -db : db);
  const int64_t step = db < 0 ? -1 : 1;
  // Only steps whose major coordinate is on screen: at most 640 of them.
  const int64_t extent = steep ? kHeight : kWidth;
  const int64_t first = std::max<int64_t>(0, -a1);
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(n), extent - 1 - a1);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t a = a1 + i;
    const int64_t b = b1 + step * RoundedShare(static_cast<uint64_t>(i), rise, n);
    if (steep) {
      Put(memory_.data(), b, a, c);
    } else {
      Put(memory_.data(), a, b, c);
    }
  }
  changed(x1, y1, x2, y2);
}

void Display::DrawBox(int x1, int y1, int x2, int y2, int colour, uint16_t mask) {
  const auto c = static_cast<uint8_t>(resolve(colour));
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t width = right - left + 1, height = bottom - top + 1;
  // Mask position p (counted from 0 at the first pixel of the bottom side) draws when its
  // bit, most significant first, is set. Off-screen positions are skipped, not walked.
  auto drawn = [mask](int64_t p) { return ((mask >> (15 - p % 16)) & 1) != 0; };
  auto across = [&](int64_t y, int64_t base) {
    if (y < 0 || y >= kHeight) return;
    const int64_t hi = std::min(right, kWidth - 1);
    const int64_t lo = std::max<int64_t>(left, 0);
    if (mask == 0xFFFF) {  // every position draws
      if (lo <= hi)
        std::memset(memory_.data() + y * kWidth + lo, c, static_cast<size_t>(hi - lo + 1));
      return;
    }
    for (int64_t x = lo; x <= hi; ++x) {
      if (drawn(base + x - left)) memory_[static_cast<size_t>(y * kWidth + x)] = c;
    }
  };
  auto down = [&](int64_t x, int64_t base) {
    if (x < 0 || x >= kWidth) return;
    const int64_t hi = std::min(bottom, kHeight - 1);
    for (int64_t y = std::max<int64_t>(top, 0); y <= hi; ++y) {
      if (drawn(base + y - top)) memory_[static_cast<size_t>(y * kWidth + x)] = c;
    }
  };
  across(bottom, 0);
  across(top, width);
  down(right, 2 * width);
  down(left, 2 * width + height);
  changed(x1, y1, x2, y2);
}

void Display::FillBox(int x1, int y1, int x2, int y2, int colour) {
  const auto c = static_cast<uint8_t>(resolve(colour));
  const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
  const int64_t right = std::min<int64_t>(std::max(x1, x2), kWidth - 1);
  const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
  const int64_t bottom = std::min<int64_t>(std::max(y1, y2), kHeight - 1);
  if (left <= right) {
    for (int64_t y = top; y <= bottom; ++y) {
      const auto row = static_cast<std::ptrdiff_t>(y * kWidth + left);
      std::memset(memory_.data() + row, c, static_cast<size_t>(right - left + 1));
    }
  }
  changed(x1, y1, x2, y2);
}

void Display::DrawCircle(int x, int y, int r, int colour) {
  const auto c = static_cast<uint8_t>(resolve(colour));
  uint8_t* mem = memory_.data();
  if (r >= 0 && x >= r && y >= r && x < kWidth - r && y < kHeight - r) {
    // Wholly on the screen: no pixel needs its own test.
    uint8_t* centre = mem + y * kWidth + x;
    ForEachCirclePixel(x, y, r, [&](int64_t dx, int64_t dy) { centre[dy * kWidth + dx] = c; });
  } else {
    ForEachCirclePixel(x, y, r, [&](int64_t dx, int64_t dy) { Put(mem, x + dx, y + dy, c); });
  }
  changed(CircleLow(x, r), CircleLow(y, r), CircleHigh(x, r), CircleHigh(y, r));
}

void Display::DrawArc(int x, int y, int r, int colour, float start, float end) {
  const auto c = static_cast<uint8_t>(resolve(colour));
  if (!std::isfinite(start) || !std::isfinite(end)) {
    ++generation_;
    return;
  }
  // A sweep of a whole turn or more is the whole circle (fmod would make 0..2pi empty).
  const bool whole = static_cast<double>(end) - static_cast<double>(start) >= kTwoPi;
  const double from = NormaliseAngle(start);
  double sweep = NormaliseAngle(end) - from;
  if (sweep < 0) sweep += kTwoPi;
  // Ends are widened by half a pixel's angle so the pixel nearest each end is kept.
  const double slack = r > 0 ? 0.5 / r : 0.0;
  uint8_t* mem = memory_.data();
  ForEachCirclePixel(x, y, r, [&](int64_t dx, int64_t dy) {
    if (!whole && (dx != 0 || dy != 0)) {
      // Screen y grows downwards; angles grow counter-clockwise as seen.
      const double angle = std::atan2(static_cast<double>(-dy), static_cast<double>(dx));
      const double past = NormaliseAngle(angle - from);
      if (past > sweep + slack && past < kTwoPi - slack) return;
    }
    Put(mem, x + dx, y + dy, c);
  });
  changed(CircleLow(x, r), CircleLow(y, r), CircleHigh(x, r), CircleHigh(y, r));
}

namespace {

// Scratch for FillRegion, made once per thread. Per row: the open pixels (those not of the
// border colour) as bits, read from display memory 64 at a time the first time the fill looks
// there (sixteen at once with SSE2), and the pixels filled. A stack holds the runs filled whose
// neighbours above and below are still to be looked at, each with the run it was found from;
// each run is filled once, and runs of a row are at least a pixel apart, so the stack never
// outgrows its kPixels / 2 + 1 places. Between fills all of it is clear: a fill clears the
// words it read when it ends. Bit k of word w of a row is pixel 64w + k of that row.
// Bounds are kept with plain comparisons, not std::min and std::max: under AddressSanitizer a
// local whose reference those take gets a guarded stack frame, set up at every call.
class FillScratch {
 public:
  static constexpr size_t kRowWords = static_cast<size_t>(kWidth) / 64;
  static constexpr size_t kRows = static_cast<size_t>(kHeight);
  static_assert(kWidth % 64 == 0 && kRowWords <= 16);

  // The runs' places are not written until used: no memory is taken for them until then.
  FillScratch() : rows_(kRows), runs_(new Run[static_cast<size_t>(kPixels) / 2 + 1]) {}

  // Fills, in `memory`, the region of open pixels (low four bits not `border`) around pixel x of
  // row y (open) with colour `fill` (both colours 0..15), and leaves the scratch clear again.
  // Returns the rectangle filled.
  Rect Fill(uint8_t* memory, size_t x, size_t y, uint8_t fill, uint8_t border) {
    memory_ = memory;
    fill_ = fill;
    border_ = border;
    read_top_ = read_bottom_ = y;
    top_ = bottom_ = y;
    left_ = right_ = x;
    FillRun(y, x, kRows, 0, 0);
    while (stacked_ > 0) {
      const Run run = runs_[--stacked_];
      if (run.row > 0) Next(run, run.row - 1u);
      if (run.row + 1u < kRows) Next(run, run.row + 1u);
    }
    for (size_t row = read_top_; row <= read_bottom_; ++row) {
      RowBits& r = rows_[row];
      uint8_t* pixels = memory_ + row * static_cast<size_t>(kWidth);
      for (unsigned read = r.read; read != 0; read &= read - 1) {
        const auto w = static_cast<size_t>(std::countr_zero(read));
        Write(pixels + w * 64, r.filled[w]);
        r.open[w] = r.filled[w] = 0;
      }
      r.read = 0;
    }
    return Rect{static_cast<int>(left_), static_cast<int>(top_), static_cast<int>(right_),
                static_cast<int>(bottom_)};
  }

 private:
  struct RowBits {
    std::array<uint64_t, kRowWords> open{}, filled{};
    uint16_t read = 0;  // bit w set where open holds word w
  };
  struct Run {
    uint16_t row, lo, hi;       // pixels lo..hi of the row
    uint16_t from;              // the row of the run it was found from (kRows: none)
    uint16_t from_lo, from_hi;  // that run's pixels
  };

  // The open bits of word w of row y, read from memory the first time.
  uint64_t Open(RowBits& r, size_t y, size_t w) {
    const auto bit = static_cast<uint16_t>(1u << w);
    if ((r.read & bit) == 0) {
      if (r.read == 0) {
        read_top_ = y < read_top_ ? y : read_top_;
        read_bottom_ = y > read_bottom_ ? y : read_bottom_;
      }
      r.read = static_cast<uint16_t>(r.read | bit);
      r.open[w] = OpenBits(memory_ + y * static_cast<size_t>(kWidth) + w * 64);
    }
    return r.open[w];
  }
  // Fills the run of open pixels around pixel x of row y (open and not filled yet), found from
  // the run of pixels from_lo..from_hi of row `from` (kRows: none), and stacks it.
  void FillRun(size_t y, size_t x, size_t from, size_t from_lo, size_t from_hi) {
    constexpr size_t kLast = kRowWords - 1;
    RowBits& r = rows_[y];
    size_t w = x / 64;
    uint64_t closed = ~Open(r, y, w) & (~uint64_t{0} << (x % 64));
    while (closed == 0 && w < kLast) closed = ~Open(r, y, ++w);
    const size_t hi = closed == 0 ? kRowWords * 64 - 1
                                  : w * 64 + static_cast<size_t>(std::countr_zero(closed)) - 1;
    w = x / 64;
    closed = ~Open(r, y, w) & ((uint64_t{1} << (x % 64)) - 1);
    while (closed == 0 && w > 0) closed = ~Open(r, y, --w);
    const size_t lo = closed == 0 ? 0 : w * 64 + 64 - static_cast<size_t>(std::countl_zero(closed));
    SetRange(r.filled, lo, hi);
    runs_[stacked_++] = Run{static_cast<uint16_t>(y),       static_cast<uint16_t>(lo),
                            static_cast<uint16_t>(hi),      static_cast<uint16_t>(from),
                            static_cast<uint16_t>(from_lo), static_cast<uint16_t>(from_hi)};
    left_ = lo < left_ ? lo : left_;
    right_ = hi > right_ ? hi : right_;
    top_ = y < top_ ? y : top_;
    bottom_ = y > bottom_ ? y : bottom_;
  }
  // Fills every run of row y (next to the run's row) that touches a pixel of the run. Towards
  // the row it was found from, only past the ends of the run it was found from: the pixels
  // next to that run are that run's own.
  void Next(const Run& run, size_t y) {
    if (y != run.from) {
      Spread(run, y, run.lo, run.hi);
      return;
    }
    if (run.lo < run.from_lo) Spread(run, y, run.lo, run.from_lo - 1u);
    if (run.hi > run.from_hi) Spread(run, y, run.from_hi + 1u, run.hi);
  }
  // Fills every run of row y that touches one of pixels lo..hi (of the run's, next to it).
  void Spread(const Run& run, size_t y, size_t lo, size_t hi) {
    RowBits& r = rows_[y];
    const size_t first = lo / 64u, last = hi / 64u;
    for (size_t w = first; w <= last; ++w) {
      uint64_t span = ~uint64_t{0};
      if (w == first) span &= ~uint64_t{0} << (lo % 64u);
      if (w == last) span &= ~uint64_t{0} >> (63u - hi % 64u);
      // Runs are filled whole: an open pixel next to the run is filled already, or it lies in
      // a run not filled at all.
      for (uint64_t seeds = span & ~r.filled[w] & Open(r, y, w); seeds != 0;
           seeds = span & ~r.filled[w] & r.open[w]) {
        FillRun(y, w * 64 + static_cast<size_t>(std::countr_zero(seeds)), run.row, run.lo, run.hi);
      }
    }
  }
  // Writes the fill colour over pixel k of the 64 at `pixels` where bit k of `bits` is set.
  void Write(uint8_t* pixels, uint64_t bits) const {
    if (bits == 0) return;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi8(static_cast<char>(fill_));
    if (bits == ~uint64_t{0}) {
      for (int q = 0; q < 4; ++q)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 16 * q), colour);
      return;
    }
    // Each 16 pixels: their 16 bits spread to one a byte, then the colour blended in.
    const __m128i select = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    for (int q = 0; q < 4; ++q) {
      const auto part = static_cast<unsigned>(bits >> (16 * q)) & 0xFFFFu;
      if (part == 0) continue;
      auto* at = reinterpret_cast<__m128i*>(pixels + 16 * q);
      const __m128i bytes = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(part & 0xFFu)),
                                               _mm_set1_epi8(static_cast<char>(part >> 8)));
      const __m128i mask = _mm_cmpeq_epi8(_mm_and_si128(bytes, select), select);
      const __m128i old = _mm_loadu_si128(at);
      _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(mask, colour), _mm_andnot_si128(mask, old)));
    }
#else
    for (uint64_t b = bits; b != 0; b &= b - 1) pixels[std::countr_zero(b)] = fill_;
#endif
  }
  // Bit k set where pixel k of the 64 at `pixels` is open (its low four bits are not border_).
  uint64_t OpenBits(const uint8_t* pixels) const {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(15);
    const __m128i border = _mm_set1_epi8(static_cast<char>(border_));
    uint64_t open = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * q));
      const int borders = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, low), border));
      open |= static_cast<uint64_t>(~static_cast<unsigned>(borders) & 0xFFFFu) << (16 * q);
    }
    return open;
#else
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t pattern = border_ * kOnes;
    uint64_t open = 0;
    for (int g = 0; g < 8; ++g) {
      uint64_t v;
      std::memcpy(&v, pixels + g * 8, sizeof v);
      // Bytes 0..15 after the mask: adding 0x7F sets bit 7 exactly where a byte is not 0,
      // that is where the pixel is open; the multiply gathers the eight bit 7s into a byte.
      const uint64_t x = (v & (15 * kOnes)) ^ pattern;
      const uint64_t ones = ((x + 0x7F * kOnes) & (0x80 * kOnes)) >> 7;
      open |= ((ones * 0x0102040810204080ull) >> 56) << (8 * g);
    }
    return open;
#endif
  }
  // Sets bits lo..hi (inclusive) of a row, a word at a time.
  static void SetRange(std::array<uint64_t, kRowWords>& bits, size_t lo, size_t hi) {
    const size_t first = lo / 64, last = hi / 64;
    const uint64_t head = ~uint64_t{0} << (lo % 64);
    const uint64_t tail = ~uint64_t{0} >> (63 - hi % 64);
    if (first == last) {
      bits[first] |= head & tail;
      return;
    }
    bits[first] |= head;
    for (size_t w = first + 1; w < last; ++w) bits[w] = ~uint64_t{0};
    bits[last] |= tail;
  }

  std::vector<RowBits> rows_;
  std::unique_ptr<Run[]> runs_;  // runs_[0..stacked_): filled, neighbours not looked at yet
  size_t stacked_ = 0;
  size_t read_top_ = 0, read_bottom_ = 0;               // the rows read
  size_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;  // the rectangle filled
  uint8_t* memory_ = nullptr;
  uint8_t fill_ = 0, border_ = 0;
};

}  // namespace

void Display::FillRegion(int x, int y, int fill, int border) {
  const auto f = static_cast<uint8_t>(fill & 15);
  const auto b = static_cast<uint8_t>(border & 15);
  uint8_t* mem = memory_.data();
  if (!OnScreen(x, y) || (mem[y * kWidth + x] & 15) == b) {
    ++generation_;
    return;
  }
  // Scanline fill over whole rows: each row that gained filled runs passes them on to the rows
  // above and below, where every run they touch is filled whole. Which pixels are open is read
  // once a row before anything is filled, and the bitmaps, not the colours, say what is done:
  // fill-coloured pixels inside the region are crossed like any other, and a fill of the
  // border colour ends as any other.
  thread_local FillScratch scratch;
  const Rect area = scratch.Fill(mem, static_cast<size_t>(x), static_cast<size_t>(y), f, b);
  changed(area.left, area.top, area.right, area.bottom);
}

}  // namespace zp
