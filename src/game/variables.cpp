// The game module's program-wide variables, and the reset of every program-wide variable.
#include "game/game.h"
#include "shared/pointer.h"

int16_t TitleColour = 0;
int16_t OldX = 0, OldY = 0;
int16_t Placed = 0;
int16_t QuitFlag = 0;
int16_t Colours[7] = {};
int16_t BoardColour = 0, PieceColour = 0;
int16_t PieceX[7] = {}, PieceY[7] = {};
int16_t CursorMaskOffset = 0;

void ResetProgramVariables() {
  ResetSharedVariables();
  TitleColour = OldX = OldY = Placed = QuitFlag = 0;
  BoardColour = PieceColour = 0;
  CursorMaskOffset = 0;
  for (int i = 0; i < 7; ++i) Colours[i] = PieceX[i] = PieceY[i] = 0;
}
