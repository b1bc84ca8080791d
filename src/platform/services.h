// The display and console services, mouse interrupt and BIOS access the game is written against.
// Plain procedures over the installed machine; coordinates and colours as Display documents.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

void EnterTextMode();
void SetTextColour(int c);              // 0..15, or 16..31 blinking c-16
void PlaceCursor(int row, int column);  // 1-based
void WriteLine(std::string_view text);
void EnterGraphicsMode();
void ClearScreen();
void DrawLine(int x1, int y1, int x2, int y2, int colour = -1);
void DrawBox(int x1, int y1, int x2, int y2, int colour = -1, uint16_t mask = 0xFFFF);
void FillBox(int x1, int y1, int x2, int y2, int colour = -1);
void DrawCircle(int x, int y, float r, int colour = -1);
void DrawArc(int x, int y, float r, int colour, float start, float end);
void FillRegion(int x, int y, int fill, int border);
// Empty when no key waits; one character (Esc 27, Enter 13); or for arrows and function keys
// two characters, the first 0. Never waits.
std::string PollKey();
float ClockSeconds();  // local seconds since midnight
void SeedRandom(float v);
double RandomFraction();  // [0, 1), k / 2^24
void PauseSeconds(int n);
void ArmTimer(int seconds, void (*handler)());
void DisarmTimer();
void CheckPoint();  // runs an expired timer's handler
[[noreturn]] void StartProgram(const std::string& name);
// The interrupt call: only MouseInterrupt (0x33, the mouse driver) is served; other numbers
// change nothing. in.ax is the MouseFunction.
void SoftwareInterrupt(int number, RegisterRecord& in, RegisterRecord& out);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint8_t PeekByte(uint16_t segment, uint16_t offset);
// Places bytes in the program's data segment and returns their offset (for DS:DX requests).
int16_t DataOffset(const void* bytes, int n);
