// Pointer services; each has a check point on entry and after each of its steps.
#include "shared/pointer.h"

#include "platform/services.h"

namespace {
// Lo and Hi split a word by value, so the table is low byte first whatever the host's own byte
// order.
constexpr uint8_t Lo(uint16_t w) { return static_cast<uint8_t>(w & 0xFF); }
constexpr uint8_t Hi(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
}  // namespace

// Rows 0..6 and 8..14 show column 7; row 7 shows columns 0..14; row 15 and column 15 nothing.
#define ZP_ROW(w) Lo(w), Hi(w)
// Column 0 is bit 15: 0xFEFF clears only bit 8, column 7, and 0x0001 clears columns 0..14. Each
// cursor word is the complement of its screen word (0xFEFF with 0x0100), so a pixel is either kept
// or made white; change both halves together.
const uint8_t CursorMask[64] = {
    ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF),
    ZP_ROW(0xFEFF), ZP_ROW(0x0001), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF),
    ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFEFF), ZP_ROW(0xFFFF), ZP_ROW(0x0100), ZP_ROW(0x0100),
    ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0xFFFE),
    ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100), ZP_ROW(0x0100),
    ZP_ROW(0x0100), ZP_ROW(0x0000)};
#undef ZP_ROW

void GetMouse() {
  CheckPoint();
  InRegs.ax = MouseReadPosition;
  CheckPoint();
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  CheckPoint();
  MouseX = OutRegs.cx;
  CheckPoint();  // kept: a timeout here leaves MouseX new and MouseY old
  MouseY = OutRegs.dx;
  CheckPoint();
}

// Shows and hides must balance, because the driver counts them: after two HideMouse calls one
// ShowMouse still leaves the pointer hidden.
void ShowMouse() {
  CheckPoint();
  InRegs.ax = MouseShow;
  CheckPoint();
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  CheckPoint();
}

void HideMouse() {
  CheckPoint();
  InRegs.ax = MouseHide;
  CheckPoint();
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  CheckPoint();
}

// Reading a count also restarts it, so each press is reported once: 2 left and 1 right give 3, and
// an immediate second call gives 0.
int16_t ButtonPresses() {
  CheckPoint();
  InRegs.ax = MouseReadPresses;
  CheckPoint();
  InRegs.bx = 0;
  CheckPoint();
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  CheckPoint();
  // Copied out before the second request puts the right button's count in the same word.
  int16_t left = OutRegs.bx;
  CheckPoint();
  InRegs.ax = MouseReadPresses;
  CheckPoint();
  InRegs.bx = 1;
  CheckPoint();
  SoftwareInterrupt(MouseInterrupt, InRegs, OutRegs);
  CheckPoint();
  int16_t right = OutRegs.bx;
  CheckPoint();
  int16_t presses = static_cast<int16_t>(left + right);
  CheckPoint();
  return presses;
}
