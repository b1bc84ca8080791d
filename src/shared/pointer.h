// Pointer services over the mouse driver: position, presses, show and hide.
#pragma once
#include <cstdint>

#include "platform/types.h"

// Program-wide variables of the shared module (defined in variables.cpp).
// The register records of every driver request; all words 0 at start.
extern RegisterRecord InRegs;
extern RegisterRecord OutRegs;
// Pointer position as of the last GetMouse: pixels, x 0..639, y 0..479 in graphics mode.
extern int16_t MouseX;
extern int16_t MouseY;
// The pointer shape: 32 words low byte first, screen mask rows 0..15 then cursor mask rows
// 0..15; draws a one-pixel white cross 15x15 whose bars cross at column 7, row 7.
extern const uint8_t CursorMask[64];

// InRegs, OutRegs, MouseX and MouseY back to 0, as when the program starts.
void ResetSharedVariables();

// Reads the pointer position into MouseX, MouseY (function 3).
void GetMouse();
// Shows (function 1) or hides (function 2) the pointer.
void ShowMouse();
void HideMouse();
// Presses of the left and the right button since their previous count, summed (function 5).
int16_t ButtonPresses();
