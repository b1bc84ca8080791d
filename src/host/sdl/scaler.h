// Nearest-neighbour scaling of a band of frame rows, or a rectangle of frame pixels, into a 32-bit
// pixel buffer (a window surface), plain or with the CRT look.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/sdl/window_geometry.h"
#include "platform/types.h"

namespace zp {

// The destination rows (absolute, in dst) that show source rows band.first..band.last of an
// sh-row frame in viewport v: every destination row whose centre maps into the band.
inline RowBand DestinationRows(RowBand band, int sh, const Viewport& v) {
  if (band.empty() || sh <= 0 || v.h <= 0) return {};
  const int64_t h = v.h;
  // Row dy (0-based in the viewport) shows source row floor(dy * sh / h).
  const auto first = static_cast<int>((static_cast<int64_t>(band.first) * h + sh - 1) / sh);
  const auto end = static_cast<int>((static_cast<int64_t>(band.last + 1) * h + sh - 1) / sh);
  if (end <= first) return {};
  return {v.y + first, v.y + end - 1};
}

// The destination pixels (absolute, in dst) that show source pixels `area` of an sw x sh frame in
// viewport v: DestinationRows across and down. With the CRT look, one more viewport column on
// each side (within the viewport), whose glow takes in the area's edge pixels: the whole of the
// surface that can differ once `area` of the frame changed.
inline Rect DestinationArea(Rect area, int sw, int sh, const Viewport& v, bool crt = false) {
  const RowBand rows = DestinationRows(area.rows(), sh, v);
  const RowBand columns = DestinationRows(RowBand{area.left, area.right}, sw,
                                          Viewport{v.y, v.x, v.h, v.w});  // across, as down
  if (rows.empty() || columns.empty() || area.empty()) return {};
  Rect d{columns.first, rows.first, columns.last, rows.last};
  if (crt) {
    d.left = d.left > v.x ? d.left - 1 : v.x;
    d.right = d.right < v.x + v.w - 1 ? d.right + 1 : v.x + v.w - 1;
  }
  return d;
}

// Writes source rows `band` of the sw x sh frame src (0x00RRGGBB) into dst (pitch in pixels),
// scaled to the viewport v, which must lie inside dst. Each destination pixel takes the source
// pixel under it: pixel-exact at whole scales. `columns` is scratch kept between calls. Returns
// the destination rows written.
namespace scaler_detail {
// Fills `columns` with the source column of each viewport column (kept when already made).
inline void MapColumns(int sw, const Viewport& v, std::vector<int>& columns) {
  const auto vw = static_cast<size_t>(v.w);
  if (columns.size() != vw + 1 || columns[vw] != sw) {
    columns.assign(vw + 1, sw);  // the last entry remembers which width the map is for
    for (size_t dx = 0; dx < vw; ++dx)
      columns[dx] = static_cast<int>(static_cast<int64_t>(dx) * sw / v.w);
  }
}
// One channel (at bit `shift`) lit by the glow of its two neighbours: never darker than it
// was, at most 3/16 of the neighbours' sum.
inline uint32_t GlowChannel(uint32_t c, uint32_t left, uint32_t right, int shift) {
  const uint32_t own = (c >> shift) & 0xFF;
  const uint32_t glow = ((((left >> shift) & 0xFF) + ((right >> shift) & 0xFF)) * 3) >> 4;
  return (own > glow ? own : glow) << shift;
}
// CrtGlow over a row, a byte at a time, every channel alike: to[i] from from[i + 4] (the pixel)
// and from[i], from[i + 8] (its neighbours), 16 bytes (4 pixels) a block; a loop the compiler
// makes one vector operation a block, at -O2 too. The two rows do not overlap.
[[gnu::noinline]] inline void GlowRow(const uint8_t* __restrict from, uint8_t* __restrict to,
                                      size_t blocks) {
  for (size_t j = 0; j < blocks; ++j, from += 16, to += 16) {
    for (size_t i = 0; i < 16; ++i) {
      const unsigned own = from[i + 4];
      const unsigned near = (static_cast<unsigned>(from[i]) + from[i + 8]) * 3u >> 4;
      to[i] = static_cast<uint8_t>(own > near ? own : near);
    }
  }
}
// CrtScanline over n pixels (defined below; the rows do not overlap).
[[gnu::noinline]] inline void ScanlineRow(const uint32_t* __restrict from, uint32_t* __restrict to,
                                          size_t n) {
  auto dark = [](uint32_t c) { return ((c >> 1) & 0x7F7F7Fu) + ((c >> 2) & 0x3F3F3Fu); };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (size_t k = 0; k < 4; ++k) to[i + k] = dark(from[i + k]);
  }
  for (; i < n; ++i) to[i] = dark(from[i]);
}
}  // namespace scaler_detail

// The CRT look, on viewport pixels: a slight glow, each pixel lit to 3/16 of the sum of its left
// and right neighbours' channels where that is brighter (black beyond the viewport's edges),
// and scanlines, every other viewport row (the second, fourth, ...) at c/2 + c/4 of each
// channel c (rounded down each). A uniform area keeps its colour on the bright rows.
inline uint32_t CrtGlow(uint32_t c, uint32_t left, uint32_t right) {
  using scaler_detail::GlowChannel;
  return GlowChannel(c, left, right, 16) | GlowChannel(c, left, right, 8) |
         GlowChannel(c, left, right, 0);
}
inline uint32_t CrtScanline(uint32_t c) { return ((c >> 1) & 0x7F7F7Fu) + ((c >> 2) & 0x3F3F3Fu); }

inline RowBand ScaleBand(const uint32_t* src, int sw, int sh, RowBand band, uint32_t* dst,
                         int dst_pitch, const Viewport& v, std::vector<int>& columns) {
  const RowBand rows = DestinationRows(band, sh, v);
  if (rows.empty() || sw <= 0 || v.w <= 0) return {};
  const auto vw = static_cast<size_t>(v.w);
  scaler_detail::MapColumns(sw, v, columns);
  int previous_sy = -1;
  uint32_t* previous = nullptr;
  for (int dy = rows.first; dy <= rows.last; ++dy) {
    const auto sy = static_cast<int>(static_cast<int64_t>(dy - v.y) * sh / v.h);
    uint32_t* out =
        dst + static_cast<size_t>(dy) * static_cast<size_t>(dst_pitch) + static_cast<size_t>(v.x);
    if (sy == previous_sy) {
      std::memcpy(out, previous, vw * sizeof(uint32_t));
      continue;
    }
    const uint32_t* in = src + static_cast<size_t>(sy) * static_cast<size_t>(sw);
    for (size_t dx = 0; dx < vw; ++dx) out[dx] = in[columns[dx]];
    previous_sy = sy;
    previous = out;
  }
  return rows;
}

// ScaleBand for the source pixels `area` only: writes just DestinationArea(area) (the viewport
// must lie inside dst) and returns it.
inline Rect ScaleArea(const uint32_t* src, int sw, int sh, Rect area, uint32_t* dst, int dst_pitch,
                      const Viewport& v, std::vector<int>& columns) {
  const Rect d = DestinationArea(area, sw, sh, v);
  if (d.empty() || sw <= 0) return {};
  scaler_detail::MapColumns(sw, v, columns);
  const auto from = static_cast<size_t>(d.left - v.x);
  const auto n = static_cast<size_t>(d.right - d.left + 1);
  int previous_sy = -1;
  const uint32_t* previous = nullptr;
  for (int dy = d.top; dy <= d.bottom; ++dy) {
    const auto sy = static_cast<int>(static_cast<int64_t>(dy - v.y) * sh / v.h);
    uint32_t* out = dst + static_cast<size_t>(dy) * static_cast<size_t>(dst_pitch) +
                    static_cast<size_t>(d.left);
    if (sy == previous_sy) {
      std::memcpy(out, previous, n * sizeof(uint32_t));
      continue;
    }
    const uint32_t* in = src + static_cast<size_t>(sy) * static_cast<size_t>(sw);
    if (v.w == sw) {  // across at 1x: every column its own
      std::memcpy(out, in + from, n * sizeof(uint32_t));
    } else {
      const int* column = columns.data() + from;
      for (size_t i = 0; i < n; ++i) out[i] = in[column[i]];
    }
    previous_sy = sy;
    previous = out;
  }
  return d;
}

// ScaleBand with the CRT look (CrtGlow, then CrtScanline on the viewport's odd rows); `glow` is
// scratch kept between calls. The same rows are written as ScaleBand's; the source is unchanged.
// The picture's top byte is taken as 0.
inline RowBand ScaleBandCrt(const uint32_t* src, int sw, int sh, RowBand band, uint32_t* dst,
                            int dst_pitch, const Viewport& v, std::vector<int>& columns,
                            std::vector<uint32_t>& glow) {
  const RowBand rows = DestinationRows(band, sh, v);
  if (rows.empty() || sw <= 0 || v.w <= 0) return {};
  const auto vw = static_cast<size_t>(v.w);
  scaler_detail::MapColumns(sw, v, columns);
  // glow: the lit row, then the scaled row between two black pixels; both a whole number of
  // 4-pixel blocks long (GlowRow goes a block at a time).
  const size_t blocks = (vw + 3) / 4;
  glow.assign(8 * blocks + 8, 0);
  uint32_t* lit = glow.data();
  uint32_t* line = glow.data() + 4 * blocks;  // line[0] and line[vw + 1..] stay black
  int glow_sy = -1;                           // the source row `lit` holds
  for (int dy = rows.first; dy <= rows.last; ++dy) {
    const auto sy = static_cast<int>(static_cast<int64_t>(dy - v.y) * sh / v.h);
    if (sy != glow_sy) {
      const uint32_t* in = src + static_cast<size_t>(sy) * static_cast<size_t>(sw);
      for (size_t dx = 0; dx < vw; ++dx) line[dx + 1] = in[columns[dx]];
      scaler_detail::GlowRow(reinterpret_cast<const uint8_t*>(line),
                             reinterpret_cast<uint8_t*>(lit), blocks);
      glow_sy = sy;
    }
    uint32_t* out =
        dst + static_cast<size_t>(dy) * static_cast<size_t>(dst_pitch) + static_cast<size_t>(v.x);
    if (((dy - v.y) & 1) == 0) {
      std::memcpy(out, lit, vw * sizeof(uint32_t));
    } else {
      scaler_detail::ScanlineRow(lit, out, vw);
    }
  }
  return rows;
}

}  // namespace zp
