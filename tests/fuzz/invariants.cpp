// The invariants of every poll, and the live-allocation count behind the last of them.
#include "fuzz/invariants.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "blockstore/blockstore.h"
#include "fuzz/event_host.h"
#include "game/game.h"
#include "game/pieces.h"
#include "platform/machine.h"

// The sanitizer runtimes' allocation hooks (weak: absent from a build without sanitizers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace zp::fuzz {
namespace {

std::atomic<int64_t> g_live{0};
void OnMalloc(const volatile void*, size_t) { g_live.fetch_add(1, std::memory_order_relaxed); }
void OnFree(const volatile void* p) {
  if (p != nullptr) g_live.fetch_sub(1, std::memory_order_relaxed);
}

bool HooksInstalled() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}

constexpr size_t kStoresAt = static_cast<size_t>(kPieceStoreGroup) * kGroupPixels;
constexpr size_t kStoreBytes = static_cast<size_t>(kStoreGroups) * kGroupPixels;
constexpr size_t kStoresBytes = 2 * kStoreBytes;
// The bytes at the head of each store a carry copies into: the largest piece's block.
constexpr size_t kCarriedBytes = [] {
  size_t most = 0;
  for (int k = 1; k <= 6; ++k)
    most = std::max(most, static_cast<size_t>(Pieces[k].totalBytes) * kGroupPixels);
  return most;
}();
static_assert(kCarriedBytes <= kStoreBytes);

// The stores' copy of the Invariants that went last, for the next one (a launch makes one):
// no new block of the stores' size, and no new pages, each launch.
std::vector<uint8_t> g_spare_stores;

}  // namespace

int64_t LiveAllocations() { return HooksInstalled() ? g_live.load() : -1; }

Invariants::Invariants(Machine& machine) : machine_(machine), stores_(std::move(g_spare_stores)) {
  stores_.resize(kStoresBytes);  // taken at the first check (was_graphics_ is false until then)
  HooksInstalled();
}

Invariants::~Invariants() { g_spare_stores = std::move(stores_); }

void Invariants::fail(const std::string& what) const {
  throw Finding{what + " (poll " + std::to_string(polls_) + ", Placed " + std::to_string(Placed) +
                ")"};
}

int Invariants::Lifted() {
  int lifted = 0;
  for (int k = 1; k <= 6; ++k) lifted += PieceX[k] == 1000;
  return lifted;
}

void Invariants::CheckStores() { checkStores(Lifted() > Placed); }

void Invariants::checkStores(bool carry) {
  const Display& d = machine_.display();
  const bool graphics = d.mode() == DisplayMode::kGraphics;
  const uint8_t* stores = d.memory() + kStoresAt;
  if (!graphics) {
    // Nothing to hold: entering graphics clears the stores with the rest of display memory,
    // and they are taken then.
  } else if (!was_graphics_) {
    std::memcpy(stores_.data(), stores, kStoresBytes);
    snapshot_generation_ = d.generation();
  } else if (carry) {
    // A carry writes the stores in the same pass as it draws on the screen: after each
    // drawing the stores are as the carry wants them, up to its drop. It copies into the head
    // of each store only; the rest stands as before and is held to that once the carry is over.
    if (d.generation() != snapshot_generation_) {
      for (const size_t at : {size_t{0}, kStoreBytes})
        std::memcpy(stores_.data() + at, stores + at, kCarriedBytes);
      snapshot_generation_ = d.generation();
    }
  } else if (std::memcmp(stores_.data(), stores, kStoresBytes) != 0) {
    size_t at = 0;
    while (at < kStoresBytes && stores_[at] == stores[at]) ++at;
    fail("a store changed outside a carry, at display byte " + std::to_string(kStoresAt + at));
  }
  was_graphics_ = graphics;
  was_carrying_ = carry;
}

void Invariants::Check() {
  ++polls_;
  if (Placed < 0 || Placed > 6) fail("Placed is " + std::to_string(Placed));

  const MouseDriver& m = machine_.mouse();
  if (m.minX() < 0 || m.maxX() >= kScreenWidth || m.minY() < 0 || m.maxY() >= kScreenHeight ||
      m.minX() > m.maxX() || m.minY() > m.maxY()) {
    fail("driver ranges x " + std::to_string(m.minX()) + ".." + std::to_string(m.maxX()) + ", y " +
         std::to_string(m.minY()) + ".." + std::to_string(m.maxY()));
  }
  if (m.x() < m.minX() || m.x() > m.maxX() || m.y() < m.minY() || m.y() > m.maxY())
    fail("pointer " + std::to_string(m.x()) + "," + std::to_string(m.y()) + " outside the ranges");
  if (m.visibility() > 0) fail("visibility counter " + std::to_string(m.visibility()));

  const Keyboard& k = machine_.keyboard();
  if (k.size() < 0 || k.size() > Keyboard::kCapacity)
    fail("keyboard holds " + std::to_string(k.size()));

  const Display& d = machine_.display();
  if (d.memory() == nullptr) fail("no display memory");
  const bool graphics = d.mode() == DisplayMode::kGraphics;
  const int lifted = Lifted();
  const bool carry = lifted > Placed;
  if (d.generation() != last_generation_ || polls_ % 64 == 0 || carry != was_carrying_ ||
      graphics != was_graphics_) {
    last_generation_ = d.generation();
    checkStores(carry);
  }

  // A game starts when a fresh board stands: graphics, nothing placed or lifted, after the
  // title or a finished game's face.
  const bool fresh_board = graphics && Placed == 0 && lifted == 0;
  if (fresh_board && was_between_games_) {
    ++games_;
    const int64_t live = LiveAllocations();
    if (live >= 0 && machine_.queuedInput() == 0) {
      last_allocations_ = live;
      if (baseline_allocations_ < 0) {
        baseline_allocations_ = live;
      } else if (live > baseline_allocations_) {
        fail("live heap blocks grew from " + std::to_string(baseline_allocations_) + " to " +
             std::to_string(live) + " by game " + std::to_string(games_));
      }
    }
  }
  was_between_games_ = !graphics || Placed == 6;
}

}  // namespace zp::fuzz
