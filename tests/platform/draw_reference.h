// The drawing services' circles, arcs and region fill as first written: the reference for the
// property tests of the faster ones.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace zp::reference {

// On a 640x480 page of palette indices (row y from y * 640), as Display's services of the same
// names, colours already resolved (taken & 15); each returns the rectangle it marks as changed
// (unclamped for circles and arcs, empty when an arc's ends are not finite or a fill starts on
// a border pixel or off the page).
Rect DrawCircle(uint8_t* page, int x, int y, int r, int colour);
Rect DrawArc(uint8_t* page, int x, int y, int r, int colour, float start, float end);
Rect FillRegion(uint8_t* page, int x, int y, int fill, int border);

}  // namespace zp::reference
