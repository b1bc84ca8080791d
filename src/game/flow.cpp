// The program flow: title, graphics set-up, the game loop and its board wait, quit, timeout.
#include <string>

#include "game/game.h"
#include "platform/services.h"
#include "shared/numeric.h"
#include "shared/pointer.h"

int16_t TitleColour = 0;
int16_t OldX = 0, OldY = 0;
int16_t Placed = 0;
int16_t QuitFlag = 0;
int16_t CursorMaskOffset = 0;

namespace {

const std::string kEsc(1, '\x1b');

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
    if (PollKey() == kEsc) Quit();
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
      if (PollKey() == kEsc) Quit();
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
  InRegs.ax = 0;
  SoftwareInterrupt(0x33, InRegs, OutRegs);
  InRegs.ax = 9;
  InRegs.bx = 7;
  InRegs.cx = 7;
  InRegs.dx = CursorMaskOffset;
  SoftwareInterrupt(0x33, InRegs, OutRegs);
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
