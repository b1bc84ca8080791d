// Pointer ranges: confined while a piece is carried, the whole screen otherwise.
#include "game/game.h"
#include "game/pieces.h"
#include "platform/services.h"
#include "shared/pointer.h"

void LimitPointer(int k) {
  const int16_t h = Pieces[k].h;
  InRegs.ax = 7;
  InRegs.cx = h;
  InRegs.dx = static_cast<int16_t>(647 - h);
  SoftwareInterrupt(0x33, InRegs, OutRegs);
  InRegs.ax = 8;
  InRegs.cx = h;
  InRegs.dx = static_cast<int16_t>(479 - h);
  SoftwareInterrupt(0x33, InRegs, OutRegs);
}

void FreePointer() {
  InRegs.ax = 7;
  InRegs.cx = 0;
  InRegs.dx = 639;
  SoftwareInterrupt(0x33, InRegs, OutRegs);
  InRegs.ax = 8;
  InRegs.cx = 0;
  InRegs.dx = 479;
  SoftwareInterrupt(0x33, InRegs, OutRegs);
}
