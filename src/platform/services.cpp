// The plain procedures the game calls, each a thin call into the installed machine.
#include "platform/services.h"

#include <cmath>

#include "platform/machine.h"

using zp::TheMachine;

namespace {
// lround goes to the nearest whole pixel with halves away from zero, so 2.5 gives 3 and 2.9 gives
// 3; a bare cast would cut both to 2.
int Radius(float r) { return static_cast<int>(std::lround(r)); }
}  // namespace

void EnterTextMode() { TheMachine().display().EnterTextMode(); }
void SetTextColour(int c) { TheMachine().display().SetTextColour(c); }
void PlaceCursor(int row, int column) { TheMachine().display().PlaceCursor(row, column); }
void WriteLine(std::string_view text) { TheMachine().display().WriteLine(text); }
void EnterGraphicsMode() { TheMachine().display().EnterGraphicsMode(); }
void ClearScreen() { TheMachine().display().ClearScreen(); }
void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  TheMachine().display().DrawLine(x1, y1, x2, y2, colour);
}
void DrawBox(int x1, int y1, int x2, int y2, int colour, uint16_t mask) {
  TheMachine().display().DrawBox(x1, y1, x2, y2, colour, mask);
}
void FillBox(int x1, int y1, int x2, int y2, int colour) {
  TheMachine().display().FillBox(x1, y1, x2, y2, colour);
}
void DrawCircle(int x, int y, float r, int colour) {
  TheMachine().display().DrawCircle(x, y, Radius(r), colour);
}
void DrawArc(int x, int y, float r, int colour, float start, float end) {
  TheMachine().display().DrawArc(x, y, Radius(r), colour, start, end);
}
void FillRegion(int x, int y, int fill, int border) {
  TheMachine().display().FillRegion(x, y, fill, border);
}

std::string PollKey() {
  zp::Machine& m = TheMachine();
  // The poll comes before the Pop, so a key the host has just reported can be returned by this
  // same call.
  m.Poll();
  uint8_t ascii, scan;
  if (!m.keyboard().Pop(ascii, scan)) return {};
  // Both values mark a key that has no character of its own. The braces build a two-character
  // string that keeps the leading zero: scan 0x48 gives length 2, so callers tell such keys by
  // length, not by comparing C strings.
  if (ascii == 0 || ascii == 0xE0) return std::string{'\0', static_cast<char>(scan)};
  // Parentheses choose the count-and-character constructor; braces would make a two-character
  // string starting with character 1.
  return std::string(1, static_cast<char>(ascii));
}

// A float this large is coarse: from 65536 seconds on (after 18:12) its steps are 1/128 s. The
// value also falls back to 0 at midnight, so a difference of two readings can be negative.
float ClockSeconds() { return static_cast<float>(TheMachine().host().LocalSecondsSinceMidnight()); }
void SeedRandom(float v) { TheMachine().SeedRandom(v); }
double RandomFraction() { return TheMachine().RandomFraction(); }
void PauseSeconds(int n) { TheMachine().PauseSeconds(n); }
void ArmTimer(int seconds, void (*handler)()) { TheMachine().ArmTimer(seconds, handler); }
void DisarmTimer() { TheMachine().DisarmTimer(); }
void CheckPoint() { TheMachine().CheckPoint(); }
void StartProgram(const std::string& name) { TheMachine().StartProgram(name); }

void SoftwareInterrupt(int number, RegisterRecord& in, RegisterRecord& out) {
  if (number != MouseInterrupt) return;  // no other interrupt is served
  zp::Machine& m = TheMachine();
  // Reading the position or the press counts is how the program polls: take the host's news.
  if (in.ax == MouseReadPosition || in.ax == MouseReadPresses) m.Poll();
  // The copy lets a caller pass the same record as in and out; without it, Request would overwrite
  // its own input while still reading it.
  RegisterRecord request = in;
  m.mouse().Request(request, out, m.data());
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  TheMachine().bios().Poke(segment, offset, value);
}
uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return TheMachine().bios().Peek(segment, offset);
}
int16_t DataOffset(const void* bytes, int n) {
  // Offsets above 32767 come back negative, 0x9000 as -28672; a cast to uint16_t restores them.
  return static_cast<int16_t>(TheMachine().data().Define(bytes, n));
}
