// The block store: one copy routine between the visible page and the piece or background store.
#include "blockstore/blockstore.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Copies one row of a block: n bytes, a multiple of 8, between places that do not overlap; 16
// and then 8 bytes a step (under AddressSanitizer each step is checked where it is, which for
// a row of a block costs less than memcpy's check of both ranges).
void CopyRow(uint8_t* to, const uint8_t* from, size_t n) {
  size_t at = 0;
#if defined(__SSE2__)
  for (; at + 16 <= n; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  }
#endif
  for (; at < n; at += 8) {
    uint64_t v;
    std::memcpy(&v, from + at, sizeof v);
    std::memcpy(to + at, &v, sizeof v);
  }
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
      CopyRow(stored, screen, row_bytes);
    } else {
      CopyRow(screen, stored, row_bytes);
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
