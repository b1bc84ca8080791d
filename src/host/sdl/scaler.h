// Nearest-neighbour scaling of a band of frame rows into a 32-bit pixel buffer (a window surface).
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

// Writes source rows `band` of the sw x sh frame src (0x00RRGGBB) into dst (pitch in pixels),
// scaled to the viewport v, which must lie inside dst. Each destination pixel takes the source
// pixel under it: pixel-exact at whole scales. `columns` is scratch kept between calls. Returns
// the destination rows written.
inline RowBand ScaleBand(const uint32_t* src, int sw, int sh, RowBand band, uint32_t* dst,
                         int dst_pitch, const Viewport& v, std::vector<int>& columns) {
  const RowBand rows = DestinationRows(band, sh, v);
  if (rows.empty() || sw <= 0 || v.w <= 0) return {};
  const auto vw = static_cast<size_t>(v.w);
  if (columns.size() != vw + 1 || columns[vw] != sw) {
    columns.assign(vw + 1, sw);  // the last entry remembers which width the map is for
    for (size_t dx = 0; dx < vw; ++dx)
      columns[dx] = static_cast<int>(static_cast<int64_t>(dx) * sw / v.w);
  }
  int previous_sy = -1;
  uint32_t* previous = nullptr;
  for (int dy = rows.first; dy <= rows.last; ++dy) {
    const auto sy = static_cast<int>(static_cast<int64_t>(dy - v.y) * sh / v.h);
    uint32_t* out = dst + static_cast<size_t>(dy) * static_cast<size_t>(dst_pitch) +
                    static_cast<size_t>(v.x);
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

}  // namespace zp
