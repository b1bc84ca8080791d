// Where the 640x480 logical screen sits in a window: 4:3 letterbox, pointer mapping, window scale.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/types.h"

namespace zp {

// A rectangle in drawable pixels; w == 0 or h == 0 means nothing is shown.
struct Viewport {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend constexpr bool operator==(const Viewport&, const Viewport&) = default;
};

// A window as the host sees it: its size in event coordinates (points, as mouse events report
// them) and in drawable pixels (the two differ on HiDPI displays), and the viewport in pixels.
struct WindowGeometry {
  int window_w = 0;
  int window_h = 0;
  int output_w = 0;
  int output_h = 0;
  Viewport view;
};

namespace geometry_detail {

// Sizes beyond this are treated as this; keeps every product below in 64 bits.
inline constexpr int64_t kMaxSize = 1 << 16;
// Window coordinates beyond this are as far outside as they can usefully be.
inline constexpr int64_t kMaxCoordinate = 1 << 24;

constexpr int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
constexpr int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  return -FloorDiv(-a, b);
}
constexpr int64_t ClampSize(int v) { return std::clamp<int64_t>(v, 0, kMaxSize); }
constexpr int64_t ClampPos(int v) { return std::clamp<int64_t>(v, -kMaxSize, kMaxSize); }

// Logical coordinate (0..logical-1) under window coordinate w along one axis.
constexpr int ToLogical(int w, int64_t window, int64_t output, int64_t view_pos, int64_t view_len,
                        int logical) {
  if (window <= 0 || output <= 0 || view_len <= 0) return 0;
  const int64_t wc = std::clamp<int64_t>(w, -kMaxCoordinate, kMaxCoordinate);
  // The point's centre (wc + 1/2) in pixels, relative to the viewport, in logical units.
  const int64_t num = ((2 * wc + 1) * output - 2 * view_pos * window) * logical;
  const int64_t den = 2 * window * view_len;
  return static_cast<int>(std::clamp<int64_t>(FloorDiv(num, den), 0, logical - 1));
}

// The window coordinate whose centre is nearest the centre of logical coordinate l.
constexpr int ToWindow(int l, int64_t window, int64_t output, int64_t view_pos, int64_t view_len,
                       int logical) {
  if (window <= 0 || output <= 0) return 0;
  const int64_t lc = std::clamp(l, 0, logical - 1);
  // Centre of l in points: (view_pos + (lc + 1/2) * view_len / logical) * window / output.
  const int64_t num = (2 * view_pos * logical + (2 * lc + 1) * view_len) * window;
  const int64_t den = 2 * logical * output;
  // ceil(c) - 1: the point whose centre lies in [c - 1/2, c + 1/2).
  return static_cast<int>(
      std::clamp<int64_t>(CeilDiv(num, den) - 1, -kMaxCoordinate, kMaxCoordinate));
}

}  // namespace geometry_detail

// The 4:3 viewport for a drawable of w x h pixels, centred. Sharp: the largest whole multiple
// of 640x480 that fits when 640x480 fits, otherwise the largest 4:3 rectangle (4k x 3k) that
// fits. Fit: always the largest 4k x 3k that fits. Empty (all 0) when not even 4x3 pixels fit,
// including sizes <= 0.
constexpr Viewport FitViewport(int w, int h, Scaling scaling = Scaling::kSharp) {
  using geometry_detail::ClampSize;
  const int64_t cw = ClampSize(w);
  const int64_t ch = ClampSize(h);
  int64_t vw = 0;
  int64_t vh = 0;
  if (scaling == Scaling::kSharp && cw >= kScreenWidth && ch >= kScreenHeight) {
    const int64_t s = std::min(cw / kScreenWidth, ch / kScreenHeight);
    vw = s * kScreenWidth;
    vh = s * kScreenHeight;
  } else {
    const int64_t k = std::min(cw / 4, ch / 3);
    vw = 4 * k;
    vh = 3 * k;
  }
  if (vw == 0) return {};
  return {static_cast<int>((cw - vw) / 2), static_cast<int>((ch - vh) / 2), static_cast<int>(vw),
          static_cast<int>(vh)};
}

// Whole scale of the first window: the largest s >= 1 with 640s x 480s inside 80% of a desktop
// area of usable_w x usable_h points. 1 for any area too small or invalid.
constexpr int ChooseWindowScale(int usable_w, int usable_h) {
  using geometry_detail::ClampSize;
  const int64_t sx = ClampSize(usable_w) * 4 / (5 * kScreenWidth);
  const int64_t sy = ClampSize(usable_h) * 4 / (5 * kScreenHeight);
  return static_cast<int>(std::max<int64_t>(1, std::min(sx, sy)));
}

// The first window's size in drawable pixels: `scale` times 640x480 when scale is 1..16;
// otherwise `remembered` when both its sides are 4..16384, each side cut to the usable desktop
// area when that is known (both sides > 0), so a remembered size never asks for more than the
// display shows; otherwise 640x480 times the largest whole scale inside 80% of the usable
// desktop area, given in pixels.
constexpr Size ChooseWindowPixels(int scale, Size remembered, Size usable_pixels) {
  if (scale >= 1 && scale <= kMaxWindowScale) return {kScreenWidth * scale, kScreenHeight * scale};
  if (remembered.w >= 4 && remembered.h >= 4 && remembered.w <= 16384 && remembered.h <= 16384) {
    if (usable_pixels.w > 0 && usable_pixels.h > 0)
      return {std::min(remembered.w, std::max(4, usable_pixels.w)),
              std::min(remembered.h, std::max(4, usable_pixels.h))};
    return remembered;
  }
  const int s = ChooseWindowScale(usable_pixels.w, usable_pixels.h);
  return {kScreenWidth * s, kScreenHeight * s};
}

// On a display with `pixels` drawable pixels for every `points` points (a window of `points`
// points across measured `pixels` pixels; both > 0, else taken as 1 : 1), the size in points
// whose drawable is at least `px` pixels, by as little as the ratio allows: the window is
// then sized in real pixels and a whole scale stays sharp whatever the system's scaling.
constexpr Size PointsForPixels(Size px, int points, int pixels) {
  if (points <= 0 || pixels <= 0) return px;
  using geometry_detail::CeilDiv;
  using geometry_detail::ClampSize;
  return {static_cast<int>(CeilDiv(ClampSize(px.w) * points, pixels)),
          static_cast<int>(CeilDiv(ClampSize(px.h) * points, pixels))};
}
// The other way: pixels for a size in points, rounded down.
constexpr Size PixelsForPoints(Size pt, int points, int pixels) {
  if (points <= 0 || pixels <= 0) return pt;
  using geometry_detail::ClampSize;
  return {static_cast<int>(ClampSize(pt.w) * pixels / points),
          static_cast<int>(ClampSize(pt.h) * pixels / points)};
}

// The logical pixel under window point (wx, wy), clamped to 0..639 x 0..479 (points outside the
// window or in the black bars give the nearest edge). (0, 0) when the geometry shows nothing.
constexpr Point MapWindowToLogical(int wx, int wy, const WindowGeometry& g) {
  using namespace geometry_detail;
  if (g.view.w <= 0 || g.view.h <= 0) return {};
  return {ToLogical(wx, ClampSize(g.window_w), ClampSize(g.output_w), ClampPos(g.view.x),
                    ClampSize(g.view.w), kScreenWidth),
          ToLogical(wy, ClampSize(g.window_h), ClampSize(g.output_h), ClampPos(g.view.y),
                    ClampSize(g.view.h), kScreenHeight)};
}

// The window point over the centre of logical pixel (x, y) (clamped into the screen first).
// MapWindowToLogical gives (x, y) back whenever a logical pixel is at least one point wide and
// high; on a smaller viewport it gives the nearest logical pixel the point can reach.
constexpr Point MapLogicalToWindow(int x, int y, const WindowGeometry& g) {
  using namespace geometry_detail;
  return {ToWindow(x, ClampSize(g.window_w), ClampSize(g.output_w), ClampPos(g.view.x),
                   ClampSize(g.view.w), kScreenWidth),
          ToWindow(y, ClampSize(g.window_h), ClampSize(g.output_h), ClampPos(g.view.y),
                   ClampSize(g.view.h), kScreenHeight)};
}

}  // namespace zp
