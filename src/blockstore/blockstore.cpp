// The block store: one copy routine between the visible page and the piece or background store.
#include "blockstore/blockstore.h"

#include <cstring>

#include "platform/machine.h"

namespace zp {

bool BlockFits(int x, int y, int widthBytes, int totalBytes) {
  if (x < 0 || y < 0 || widthBytes < 1 || totalBytes < 1) return false;
  if (totalBytes > kStoreGroups || totalBytes % widthBytes != 0) return false;
  // Written as differences so no sum can overflow, whatever the arguments.
  if (widthBytes > kGroupsPerRow - (x >> 3)) return false;
  return y <= kScreenHeight - totalBytes / widthBytes;
}

namespace {

int StoreGroup(Store store) {
  return store == Store::kPiece ? kPieceStoreGroup : kBackgroundStoreGroup;
}

}  // namespace

void CopyBlock(Display& display, Store store, Direction direction, int x, int y, int widthBytes,
               int totalBytes) {
  if (!BlockFits(x, y, widthBytes, totalBytes)) return;
  // The original adapter switched the graphics controller to write mode 1 here for latched
  // copies; our memory holds one palette index a byte, so a plain byte copy does the same.
  uint8_t* memory = display.memory();
  uint8_t* const store_base = memory + static_cast<size_t>(StoreGroup(store)) * kGroupPixels;
  const size_t row_bytes = static_cast<size_t>(widthBytes) * kGroupPixels;
  int s = kGroupsPerRow * y + (x >> 3);  // screen group
  int t = 0;                             // store group
  do {
    uint8_t* screen = memory + static_cast<size_t>(s) * kGroupPixels;
    uint8_t* stored = store_base + static_cast<size_t>(t) * kGroupPixels;
    if (direction == Direction::kToStore) {
      std::memcpy(stored, screen, row_bytes);
    } else {
      std::memcpy(screen, stored, row_bytes);
    }
    s += kGroupsPerRow;
    t += widthBytes;
  } while (t != totalBytes);
  if (direction == Direction::kToScreen) {
    // The block's own columns (BlockFits keeps it within the rows).
    const int left = (x >> 3) * kGroupPixels;
    display.touch(left, y, left + widthBytes * kGroupPixels - 1, y + totalBytes / widthBytes - 1);
  }
}

}  // namespace zp

void SavePiece(int x, int y, int widthBytes, int totalBytes) {
  zp::CopyBlock(zp::TheMachine().display(), zp::Store::kPiece, zp::Direction::kToStore, x, y,
                widthBytes, totalBytes);
}

void DrawPiece(int x, int y, int widthBytes, int totalBytes) {
  zp::CopyBlock(zp::TheMachine().display(), zp::Store::kPiece, zp::Direction::kToScreen, x, y,
                widthBytes, totalBytes);
}

void SaveBackground(int x, int y, int widthBytes, int totalBytes) {
  zp::CopyBlock(zp::TheMachine().display(), zp::Store::kBackground, zp::Direction::kToStore, x, y,
                widthBytes, totalBytes);
}

void RestoreBackground(int x, int y, int widthBytes, int totalBytes) {
  zp::CopyBlock(zp::TheMachine().display(), zp::Store::kBackground, zp::Direction::kToScreen, x, y,
                widthBytes, totalBytes);
}
