// Pointer ranges: confined while a piece is carried, the whole screen otherwise.
#include "game/game.h"
#include "game/pieces.h"
#include "platform/services.h"
#include "shared/pointer.h"

// Each call sends the mouse driver an x range and then a y range through the shared registers.
// Piece 1, with h 24, gets x 24..623 and y 24..455, the same ranges its layout centre is drawn
// from.
void LimitPointer(int k) {
  const int16_t h = Pieces[k].h;
  InRegs.ax = MouseSetXRange;
  InRegs.cx = h;
  InRegs.dx = static_cast<int16_t>(647 - h);
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  InRegs.ax = MouseSetYRange;
  InRegs.cx = h;
  InRegs.dx = static_cast<int16_t>(479 - h);
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
}

void FreePointer() {
  InRegs.ax = MouseSetXRange;
  InRegs.cx = 0;
  InRegs.dx = 639;
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  InRegs.ax = MouseSetYRange;
  InRegs.cx = 0;
  InRegs.dx = 479;
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
}
