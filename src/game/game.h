// The game: program-wide state, the flow, set-up, carrying, the reward face, pointer ranges.
#pragma once
#include <cstdint>
#include <string>

#include "platform/input_queue.h"

// What the waits owe the machine's input rule (platform/input_queue.h): every polling wait reads
// the machine at most kMaxPollsPerWaitPass times a pass, so that two whole passes with nothing
// new mean the program has read all it was given. The board and carrying waits read it four
// times a pass (two press counts, the position, the keyboard), the title and face waits twice.
static_assert(zp::kMaxPollsPerWaitPass >= 4, "the board and carrying waits poll four times a pass");

// Program-wide variables, all 0 when the program starts (defined in variables.cpp).
extern int16_t TitleColour;  // 17..22: the blinking title colour
extern int16_t OldX, OldY;   // pointer position at the start of a wait pass
extern int16_t Placed;       // pieces dropped in the current game, 0..6
extern int16_t QuitFlag;     // 1 once Esc was seen while carrying or at the face
extern int16_t Colours[7];   // Colours(1..6): a shuffled order of the colours 1..6
extern int16_t BoardColour, PieceColour;
extern int16_t PieceX[7], PieceY[7];  // centre of piece k (1..6); 1000,1000 once lifted
extern int16_t CursorMaskOffset;      // where the pointer shape lies in the data segment

// Every program-wide variable of the game and shared modules back to 0, as when the program
// starts (for a program run again in the same process: tests and tools).
void ResetProgramVariables();

// The key code of Esc, the quit key.
inline constexpr char EscKey = 27;
// True when a key read by PollKey is Esc: the single character 27 (an extended key, two
// characters starting with 0, never is).
inline bool IsEsc(const std::string& key) { return key.size() == 1 && key[0] == EscKey; }

// v lowered to a multiple of 8: v - (v mod 8). For the game's coordinates, 0 and up.
inline int16_t DownToEight(int16_t v) { return static_cast<int16_t>(v - v % 8); }

// Places the program's constant data (the pointer shape) in the data segment; sets
// CursorMaskOffset. Done once by RunProgram, before anything else.
void DefineProgramData();

// The whole program from the platform's start-up on. Ends only through the hand-off (or a
// platform exit such as the window being closed).
void RunProgram();

// Unwinding signal of the inactivity timeout: thrown at a check point, caught by the flow.
struct TimeOutSignal {};
// The handler of the inactivity timer: disarms it and abandons everything in progress.
void TimeOut();

// Resets the mouse driver (pointer hidden, whole screen) and installs the cross pointer with
// its hot spot at the crossing. Part of the graphics set-up before the first game.
void ResetPointer();

// The game set-up at the top of every game: colours, layout, board, pieces, pointer shown.
void SetUpGame();
// Lays out the six pieces (part of SetUpGame; separate for tests).
void LayOutPieces();
// Draws board, holes, frames and pieces for the current colours and layout.
void DrawBoard();
// Tests the six pieces against the pointer and carries each that is hit.
void TryPickUp();
// Carries piece k (1..6) until it is dropped into its hole or Esc is pressed.
void CarryPiece(int k);
// The reward face: drawn, then waits for the pointer to move into it.
void DrawFace();

// Confines the pointer while piece k (1..6) is carried: x h..647-h, y h..479-h.
void LimitPointer(int k);
// Gives the pointer the whole screen again.
void FreePointer();
