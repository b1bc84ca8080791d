// The program flow: title, graphics set-up, the game loop and its board wait, quit, timeout.
#include "game/game.h"
#include "platform/services.h"
#include "shared/numeric.h"
#include "shared/pointer.h"

namespace {

bool PointerStill() { return MouseX == OldX && MouseY == OldY; }

// Quit: leave the launcher its code byte and hand the machine over. Never returns.
[[noreturn]] void Quit() {
  CheckPoint();
  PokeByte(0x40, 0xF0, 9);
  StartProgram("menu");
}

// Start: the title screen and its wait; returns when the pointer moved.
void Title() {
  CheckPoint();
  SeedRandom(ClockSeconds());
  TitleColour = RandInt(17, 22);
  EnterTextMode();
  SetTextColour(TitleColour);
  PlaceCursor(11, 14);
  WriteLine("ZEPHORANDULE");
  PlaceCursor(13, 10);
  WriteLine("Move mouse to begin.");
  PlaceCursor(14, 10);
  WriteLine("Press [Esc] to quit.");
  PauseSeconds(1);
  GetMouse();
  OldX = MouseX;
  OldY = MouseY;
  do {
    GetMouse();
    if (IsEsc(PollKey())) Quit();
  } while (PointerStill());
}

void GraphicsSetUp() {
  EnterGraphicsMode();
  ResetPointer();
  SeedRandom(ClockSeconds());
}

// One game from NextGame: set-up, the board wait until six pieces are in, the pause and the
// face. Returns to start the next game.
void Game() {
  CheckPoint();
  SetUpGame();
  do {
    ArmTimer(60, TimeOut);
    OldX = MouseX;
    OldY = MouseY;
    do {
      int16_t n = ButtonPresses();
      if (n > 0) TryPickUp();
      GetMouse();
      if (IsEsc(PollKey())) Quit();
      if (QuitFlag == 1) Quit();
    } while (PointerStill());
    DisarmTimer();
  } while (Placed != 6);
  PauseSeconds(1);
  DrawFace();
  if (QuitFlag == 1) Quit();
}

}  // namespace

void ResetPointer() {
  InRegs.ax = MouseReset;
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  InRegs.ax = MouseSetGraphicsShape;
  InRegs.bx = 7;
  InRegs.cx = 7;
  InRegs.dx = CursorMaskOffset;
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
}

void TimeOut() {
  DisarmTimer();
  throw TimeOutSignal{};
}

void DefineProgramData() { CursorMaskOffset = DataOffset(CursorMask, sizeof CursorMask); }

void RunProgram() {
  DisarmTimer();
  DefineProgramData();
  for (;;) {
    try {
      Title();
      GraphicsSetUp();
      for (;;) Game();
    } catch (const TimeOutSignal&) {
      // Everything in progress is abandoned; the flow goes on at the title.
    }
  }
}
