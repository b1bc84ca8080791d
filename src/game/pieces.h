// The six pieces: sizes, holes, frames, layout ranges, separations and carried blocks.
#pragma once
#include <cstdint>

// Piece k = 1..6, smallest to largest. The square of a piece at centre (X, Y) runs from
// X - h to X + h - 1 across and from Y - h to Y + h down.
struct PieceInfo {
  float r;                                     // radius of the piece and of its hole, pixels
  int16_t h;                                   // half size of the piece's square
  int16_t hx;                                  // hole centre is (hx, HoleY)
  int16_t frameX1, frameY1, frameX2, frameY2;  // dotted frame around the hole
  int16_t xMin, xMax, yMin, yMax;              // ranges the layout draws the centre from
  int16_t widthBytes, totalBytes;  // the carried block: groups of 8 pixels a row, in all
};

// Indexed 1..6; entry 0 is unused.
// kept: piece 4's x range ends at 591, not 599 like the others' rule would give.
inline constexpr PieceInfo Pieces[7] = {
    {},
    {16.0f, 24, 34, 10, 56, 57, 104, 24, 623, 184, 455, 6, 294},
    {24.0f, 32, 99, 67, 48, 130, 112, 32, 615, 192, 447, 8, 520},
    {32.0f, 40, 183, 143, 40, 222, 120, 40, 607, 200, 439, 10, 810},
    {40.0f, 48, 287, 239, 32, 334, 128, 48, 591, 208, 431, 12, 1164},
    {48.0f, 56, 411, 355, 24, 466, 136, 56, 591, 216, 423, 14, 1582},
    {56.0f, 64, 556, 492, 16, 619, 144, 64, 583, 224, 415, 16, 2064},
};

// Least separation of piece k from a larger piece j (j > k): Separation[k][j].
inline constexpr int16_t Separation[7][7] = {
    {},
    {0, 0, 89, 101, 112, 123, 135},
    {0, 0, 0, 112, 123, 134, 146},
    {0, 0, 0, 0, 135, 146, 158},
    {0, 0, 0, 0, 0, 157, 169},
    {0, 0, 0, 0, 0, 0, 180},
    {},
};

// The row of every hole centre: the middle of the board.
inline constexpr int16_t HoleY = 80;
// The seed of the board fill: on the board between the frames of holes 4 and 5.
inline constexpr int16_t BoardFillX = 342, BoardFillY = HoleY;
