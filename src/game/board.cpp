// The game set-up: colours, the layout of the six pieces, the board with holes and frames.
#include "game/game.h"
#include "game/pieces.h"
#include "platform/services.h"
#include "shared/numeric.h"
#include "shared/pointer.h"

// Sets up a new game in shared variables: SetUpGame picks the colours, LayOutPieces finds the
// positions, and DrawBoard draws from both, so it comes last. Pieces are placed from 6 down to 1,
// each drawn again at random until its distance from every piece already placed exceeds their
// Separation.
void LayOutPieces() {
  for (int k = 6; k >= 1; --k) {
    const PieceInfo& p = Pieces[k];
    bool placed;
    do {
      PieceX[k] = RandInt(p.xMin, p.xMax);
      PieceY[k] = RandInt(p.yMin, p.yMax);
      // Rounded before the distance test, so the spacing holds for the positions actually kept.
      PieceX[k] = DownToEight(PieceX[k]);
      PieceY[k] = DownToEight(PieceY[k]);
      placed = true;
      for (int j = 6; j > k; --j) {  // every larger piece, even after one has failed
        const int16_t apart = Distance(PieceX[k], PieceY[k], PieceX[j], PieceY[j]);
        if (!(apart > Separation[k][j])) placed = false;
      }
    } while (!placed);
  }
}

void DrawBoard() {
  DrawBox(0, 0, 639, 159);
  for (int k = 1; k <= 6; ++k) DrawCircle(Pieces[k].hx, HoleY, Pieces[k].r);
  FillRegion(BoardFillX, BoardFillY, BoardColour, 15);
  for (int k = 1; k <= 6; ++k) {
    const PieceInfo& p = Pieces[k];
    DrawBox(p.frameX1, p.frameY1, p.frameX2, p.frameY2, -1, 0x5555);
  }
  for (int k = 6; k >= 1; --k) {
    DrawCircle(PieceX[k], PieceY[k], Pieces[k].r);
    FillRegion(PieceX[k], PieceY[k], PieceColour, 15);
  }
}

void SetUpGame() {
  Placed = 0;
  for (int16_t i = 1; i <= 6; ++i) Colours[i] = i;
  // Shuffling 1..6 keeps the values distinct, so board and pieces never share a colour.
  Shuffle(Colours, 1, 6);
  BoardColour = Colours[1];
  PieceColour = Colours[2];
  LayOutPieces();
  DrawBoard();
  ShowMouse();
  QuitFlag = 0;
}
