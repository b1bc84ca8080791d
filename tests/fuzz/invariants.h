// What must hold at every poll of the program, whatever the input: checked by the fuzz
// target, the bulk games and the soak.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zp {
class Machine;
}

namespace zp::fuzz {

// Live heap blocks of the process, counted through the sanitizer's allocation hooks; -1 where
// the build has none (no sanitizer).
int64_t LiveAllocations();

// Checked after every poll (Check), against the installed machine and the game's variables:
// - Placed within 0..6;
// - the driver's pointer inside its ranges, and the ranges inside the screen;
// - the driver's visibility counter never above 0;
// - display memory still exactly the visible page and the two stores, and the stores
//   unchanged outside a carry (a piece lifted and not yet dropped): drawing never reaches
//   behind the visible page, and no copy to a store happens but the carry's (a carry's
//   copies come with its drawing, so the heads of the stores, as much as the largest piece's
//   block, are taken again at each drawing of a carry and must stand as the last one left
//   them once it is over; the rest of each store, which no carry copies into, must stand as
//   it was before the carry);
// - the keyboard buffer within its 15 keys;
// - no growth of live heap blocks from one game's start to the next (where counted).
// A broken one throws Finding with what was seen.
class Invariants {
 public:
  explicit Invariants(Machine& machine);
  ~Invariants();
  Invariants(const Invariants&) = delete;
  Invariants& operator=(const Invariants&) = delete;
  void Check();
  // A full check of the stores as well (Check looks at them when the picture changed); also
  // done by Check every 64th poll.
  void CheckStores();
  // Games started so far (boards set up), and the live blocks at the first one's start.
  int games() const { return games_; }
  int64_t baselineAllocations() const { return baseline_allocations_; }
  int64_t lastAllocations() const { return last_allocations_; }

 private:
  // Pieces lifted (placed ones included); more than Placed while a carry is on.
  static int Lifted();
  void checkStores(bool carry);
  void fail(const std::string& what) const;

  Machine& machine_;
  uint64_t polls_ = 0;
  uint64_t last_generation_ = ~0ull;
  bool was_graphics_ = false;
  bool was_carrying_ = false;
  bool was_between_games_ = true;  // title, or the face of a finished game
  std::vector<uint8_t> stores_;    // the stores as the last carry (or entering graphics) left them
  uint64_t snapshot_generation_ = 0;  // the display's generation when stores_ was taken
  int games_ = 0;
  int64_t baseline_allocations_ = -1;
  int64_t last_allocations_ = -1;
};

}  // namespace zp::fuzz
