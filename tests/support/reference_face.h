// Test support: the reward face's primitives drawn on a display of the test's own.
#pragma once
#include "platform/display.h"

namespace zp::test {

// Draws what the face must put over `d`'s content, in the current drawing colour.
inline void DrawReferenceFace(Display& d) {
  d.DrawCircle(320, 240, 75);
  d.DrawCircle(320, 240, 74);
  d.DrawCircle(287, 215, 12);
  d.DrawCircle(287, 215, 11);
  d.DrawCircle(353, 215, 12);
  d.DrawCircle(353, 215, 11);
  d.DrawLine(320, 240, 332, 265);
  d.DrawLine(320, 241, 331, 264);
  d.DrawLine(332, 265, 308, 265);
  d.DrawLine(331, 264, 309, 264);
  d.DrawLine(308, 265, 320, 240);
  d.DrawLine(309, 264, 320, 241);
  d.DrawArc(320, 240, 56, -1, 3.141593f, 0.0f);
  d.DrawArc(320, 240, 55, -1, 3.141593f, 0.0f);
}

}  // namespace zp::test
