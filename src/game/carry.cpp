// Picking a piece up, carrying it in 8-pixel steps over a saved background, and dropping it.
#include "blockstore/blockstore.h"
#include "game/game.h"
#include "game/pieces.h"
#include "platform/services.h"
#include "shared/numeric.h"
#include "shared/pointer.h"

void TryPickUp() {
  // Six separate tests: each sees the pointer and the pieces as an earlier carry left them.
  for (int k = 1; k <= 6; ++k) {
    if (Distance(MouseX, MouseY, PieceX[k], PieceY[k]) < Pieces[k].r) CarryPiece(k);
  }
}

void CarryPiece(int k) {
  const PieceInfo& p = Pieces[k];
  const int16_t h = p.h, widthBytes = p.widthBytes, totalBytes = p.totalBytes;
  const int16_t x = PieceX[k], y = PieceY[k];

  // Pick-up.
  HideMouse();
  DrawBox(x - h, y - h, x + h - 1, y + h, 15);
  SavePiece(x - h, y - h, widthBytes, totalBytes);
  FillBox(x - h, y - h, x + h - 1, y + h, 0);
  LimitPointer(k);
  PieceX[k] = 1000;
  PieceY[k] = 1000;
  GetMouse();
  MouseX = DownToEight(MouseX);  // kept: the picture jumps to the rounded pointer
  MouseY = DownToEight(MouseY);
  SaveBackground(MouseX - h, MouseY - h, widthBytes, totalBytes);

  // Carrying wait: a pass ends when the rounded position changes.
  for (;;) {
    ArmTimer(60, TimeOut);
    DrawPiece(MouseX - h, MouseY - h, widthBytes, totalBytes);
    const int16_t xd = MouseX, yd = MouseY;
    for (;;) {
      GetMouse();
      int16_t n = ButtonPresses();
      if (n > 0 && Distance(xd, yd, p.hx, HoleY) < p.r) {
        // Drop.
        RestoreBackground(xd - h, yd - h, widthBytes, totalBytes);
        FillRegion(p.hx, HoleY, PieceColour, 15);
        DrawBox(p.frameX1, p.frameY1, p.frameX2, p.frameY2, BoardColour);
        ButtonPresses();  // presses made while dropping count for nothing
        ++Placed;
        FreePointer();
        ShowMouse();
        return;  // the timer stays armed
      }
      MouseX = DownToEight(MouseX);
      MouseY = DownToEight(MouseY);
      if (IsEsc(PollKey())) {
        QuitFlag = 1;
        return;  // kept: the picture stays, the pointer hidden and confined
      }
      if (MouseX != xd || MouseY != yd) break;
    }
    DisarmTimer();
    RestoreBackground(xd - h, yd - h, widthBytes, totalBytes);
    SaveBackground(MouseX - h, MouseY - h, widthBytes, totalBytes);
  }
}
