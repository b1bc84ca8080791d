// The block store: copies blocks of 8-pixel groups between the visible page and two hidden stores.
#pragma once
#include "platform/display.h"
#include "platform/types.h"

namespace zp {

// The two stores lie in display memory behind the visible page and are never shown.
// Each holds kStoreGroups groups; a block is kept packed, row r at store group r * widthBytes.
inline constexpr int kStoreGroups = 13568;
inline constexpr int kPieceStoreGroup = kVisibleGroups;  // groups 38,400..51,967
inline constexpr int kBackgroundStoreGroup =
    kPieceStoreGroup + kStoreGroups;  // groups 51,968..65,535
static_assert(kBackgroundStoreGroup + kStoreGroups == kDisplayGroups);

enum class Store { kPiece, kBackground };
enum class Direction { kToStore, kToScreen };

// True when the block is inside the limits every copy needs:
//   x >= 0, y >= 0 (pixels; the block starts at column (x >> 3) * 8, so x = 37 means 32),
//   widthBytes >= 1 (groups of 8 pixels a row) and (x >> 3) * 8 + 8 * widthBytes <= 640,
//   totalBytes a positive multiple of widthBytes (groups in all), totalBytes <= kStoreGroups,
//   y + totalBytes / widthBytes <= 480.
bool BlockFits(int x, int y, int widthBytes, int totalBytes);

// Copies the block of totalBytes / widthBytes rows, widthBytes groups each, whose top-left
// group is at column x >> 3 of row y, between the screen and the store's groups
// 0..totalBytes-1 (row r at store group r * widthBytes), in the given direction. Touches no
// other byte of display memory.
// A copy to the screen bumps the display's generation; a copy to a store leaves it.
// Outside the limits of BlockFits: nothing at all is copied or changed.
void CopyBlock(Display& display, Store store, Direction direction, int x, int y, int widthBytes,
               int totalBytes);

}  // namespace zp

// The game's four block procedures, on the installed machine's display. Arguments as for
// zp::CopyBlock: x, y in pixels, widthBytes groups of 8 pixels a row, totalBytes groups in
// all (a multiple of widthBytes, at most 13,568). A call outside those limits copies nothing.
void SavePiece(int x, int y, int widthBytes, int totalBytes);          // screen -> piece store
void DrawPiece(int x, int y, int widthBytes, int totalBytes);          // piece store -> screen
void SaveBackground(int x, int y, int widthBytes, int totalBytes);     // screen -> background store
void RestoreBackground(int x, int y, int widthBytes, int totalBytes);  // background store -> screen
