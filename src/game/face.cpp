// The reward face: drawn over the finished board, reached by moving the pointer into it.
#include "game/game.h"
#include "platform/services.h"
#include "shared/numeric.h"
#include "shared/pointer.h"

namespace {
// kept: the smile starts at this stored single-precision constant, a hair above pi.
constexpr float kSmileStart = 3.141593f;
constexpr float kSmileEnd = 0.0f;
}  // namespace

void DrawFace() {
  HideMouse();
  DrawCircle(320, 240, 75);
  DrawCircle(320, 240, 74);
  DrawCircle(287, 215, 12);
  DrawCircle(287, 215, 11);
  DrawCircle(353, 215, 12);
  DrawCircle(353, 215, 11);
  DrawLine(320, 240, 332, 265);
  DrawLine(320, 241, 331, 264);
  DrawLine(332, 265, 308, 265);
  DrawLine(331, 264, 309, 264);
  DrawLine(308, 265, 320, 240);
  DrawLine(309, 264, 320, 241);
  DrawArc(320, 240, 56.0f, -1, kSmileStart, kSmileEnd);
  DrawArc(320, 240, 55.0f, -1, kSmileStart, kSmileEnd);
  InRegs.ax = MouseSetPosition;
  InRegs.cx = 320;
  InRegs.dx = 360;
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  ShowMouse();
  ShowMouse();
  do {
    ArmTimer(60, TimeOut);
    GetMouse();
    const int16_t x = MouseX, y = MouseY;
    do {
      GetMouse();
      if (IsEsc(PollKey())) {
        QuitFlag = 1;
        return;
      }
    } while (MouseX == x && MouseY == y);
    DisarmTimer();
  } while (Distance(MouseX, MouseY, 320, 240) >= 75);
  HideMouse();
  ClearScreen();
}
