// Tests of the campaign's own parts: the event stream's encoding, and that the invariants
// catch what they are there to catch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "blockstore/blockstore.h"
#include "fuzz/autoplay.h"
#include "fuzz/event_host.h"
#include "fuzz/invariants.h"
#include "fuzz/runner.h"
#include "game/game.h"
#include "game/pieces.h"
#include "platform/machine.h"
#include "support/temp_dir.h"

namespace zp::fuzz {
namespace {

TEST(EventStream, AnyBytesDecodeToAStreamThatEncodesBackToItself) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> bytes(gen() % 300);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(gen());
    const auto events = EventHost::Decode(bytes.data(), bytes.size());
    for (size_t i = 1; i < events.size(); ++i) ASSERT_GE(events[i].at_us, events[i - 1].at_us);
    const auto again = EventHost::Encode(events);
    ASSERT_TRUE(EventHost::Decode(again.data(), again.size()) == events) << "round " << round;
  }
}

TEST(EventStream, EachKindOfRecordDecodesAsDocumented) {
  const std::vector<uint8_t> bytes = {
      0, 0x05, 0x10, 0x00, 0xF0, 0xFF,                                // move after 5 us to 16, -16
      1, 0x80, 0x01, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F,  // +128 us to INT_MIN, INT_MAX
      2, 0x00, 0xFE, 0x03,                                            // button -2 down
      3, 0x00, 27,   1,                                               // Esc
      4, 0xE8, 0x07,                                                  // the clock leaps 1000 us
      5, 0x01, 0x00, 0x5C, 0x26, 0x05,  // time of day 86,400,000 ms: midnight
      6, 0x02,                          // idle
      3, 0x00, 'a'};                    // cut short: dropped
  const auto e = EventHost::Decode(bytes.data(), bytes.size());
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0], EventHost::Event::Move(5, 16, -16));
  EXPECT_EQ(e[1], EventHost::Event::Move(133, INT32_MIN, INT32_MAX));
  EXPECT_EQ(e[2], EventHost::Event::Button(133, -2, true));
  EXPECT_EQ(e[3], EventHost::Event::Key(133, 27, 1));
  EXPECT_EQ(e[4].kind, EventHost::Kind::kClockJump);
  EXPECT_EQ(e[4].jump, 1000u);
  EXPECT_EQ(e[4].at_us, 133u) << "a jump takes the time of the record before it";
  EXPECT_EQ(e[5].kind, EventHost::Kind::kTimeOfDay);
  EXPECT_EQ(e[5].jump, 0u) << "a day's milliseconds wrap to midnight";
  EXPECT_EQ(e[6].kind, EventHost::Kind::kIdle);
  EXPECT_EQ(e[6].at_us, 136u);
}

// A machine on the campaign's host with the invariants over it, as the runner has them.
class InvariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramVariables();
    InstallMachine(&machine_);
    machine_.display().EnterGraphicsMode();
  }
  void TearDown() override { InstallMachine(nullptr); }
  EventHost host_;
  Machine machine_{host_};
  Invariants invariants_{machine_};
};

TEST_F(InvariantsTest, APlacedCountOutsideItsRangeIsAFinding) {
  EXPECT_NO_THROW(invariants_.Check());
  Placed = 7;
  EXPECT_THROW(invariants_.Check(), Finding);
  Placed = -1;
  EXPECT_THROW(invariants_.Check(), Finding);
}

TEST_F(InvariantsTest, AStoreWrittenOutsideACarryIsAFinding) {
  invariants_.Check();
  invariants_.Check();
  machine_.display().memory()[static_cast<size_t>(kBackgroundStoreGroup) * kGroupPixels + 99] = 5;
  EXPECT_THROW(invariants_.CheckStores(), Finding);
}

TEST_F(InvariantsTest, StoresMayChangeDuringACarry) {
  invariants_.Check();
  PieceX[3] = 1000;  // lifted, not placed: a carry
  invariants_.Check();
  // A carry's step: a copy into a store and drawing on the screen.
  machine_.display().memory()[static_cast<size_t>(kPieceStoreGroup) * kGroupPixels + 7] = 4;
  machine_.display().touch(10, 20);
  EXPECT_NO_THROW(invariants_.CheckStores());
  Placed = 1;  // dropped: the stores as the carry left them stand from now on
  EXPECT_NO_THROW(invariants_.CheckStores());
  EXPECT_NO_THROW(invariants_.CheckStores());
  machine_.display().memory()[static_cast<size_t>(kPieceStoreGroup) * kGroupPixels + 8] = 4;
  EXPECT_THROW(invariants_.CheckStores(), Finding);
}

TEST_F(InvariantsTest, AStoreWrittenRightAfterADropIsAFinding) {
  invariants_.Check();
  PieceX[2] = 1000;
  machine_.display().touch(0, 5);
  invariants_.Check();  // the carry's last drawing
  Placed = 1;           // the drop, then a copy no carry asked for
  machine_.display().memory()[static_cast<size_t>(kBackgroundStoreGroup) * kGroupPixels] = 9;
  EXPECT_THROW(invariants_.CheckStores(), Finding);
}

TEST(CarryInvariants, ACarryCopiesIntoTheHeadOfEachStoreOnly) {
  // A carry's copies reach as far into a store as the largest piece's block; a byte written
  // beyond, during the carry, is a finding once the piece is down.
  const size_t block = static_cast<size_t>(Pieces[6].totalBytes) * kGroupPixels;
  const size_t store = static_cast<size_t>(kStoreGroups) * kGroupPixels;
  struct Case {
    const char* what;
    int group;  // the store's first group
    size_t at;  // byte within the store
    bool finding;
  };
  const Case cases[] = {
      {"the piece store's first byte", kPieceStoreGroup, 0, false},
      {"the piece store's last byte a block reaches", kPieceStoreGroup, block - 1, false},
      {"the piece store's first byte past the largest block", kPieceStoreGroup, block, true},
      {"the background store's last byte a block reaches", kBackgroundStoreGroup, block - 1, false},
      {"the background store past the largest block", kBackgroundStoreGroup, block + 100, true},
      {"the background store's last byte", kBackgroundStoreGroup, store - 1, true},
  };
  for (const Case& c : cases) {
    ResetProgramVariables();
    EventHost host;
    Machine machine(host);
    InstallMachine(&machine);
    machine.display().EnterGraphicsMode();
    {
      Invariants invariants(machine);
      invariants.Check();
      PieceX[4] = 1000;  // lifted: a carry
      invariants.Check();
      machine.display().memory()[static_cast<size_t>(c.group) * kGroupPixels + c.at] = 3;
      machine.display().touch(40, 50);
      EXPECT_NO_THROW(invariants.Check()) << c.what << ": during the carry";
      Placed = 1;  // dropped
      if (c.finding) {
        EXPECT_THROW(invariants.Check(), Finding) << c.what;
      } else {
        EXPECT_NO_THROW(invariants.Check()) << c.what;
        EXPECT_NO_THROW(invariants.CheckStores()) << c.what;
      }
    }
    InstallMachine(nullptr);
  }
}

TEST_F(InvariantsTest, TheNextLaunchTakesItsOwnStoresAfresh) {
  // A launch that ends with stores a carry wrote; the next launch's invariants (on a fresh
  // machine, with the copy the last ones leave them) hold the new machine's stores only.
  invariants_.Check();
  PieceX[1] = 1000;
  invariants_.Check();
  machine_.display().memory()[static_cast<size_t>(kBackgroundStoreGroup) * kGroupPixels + 3] = 6;
  machine_.display().touch(0, 0);
  invariants_.CheckStores();
  for (int launch = 0; launch < 2; ++launch) {
    ResetProgramVariables();
    Machine next(host_);
    next.display().EnterGraphicsMode();
    InstallMachine(&next);
    {
      Invariants fresh(next);
      EXPECT_NO_THROW(fresh.Check()) << "launch " << launch;
      EXPECT_NO_THROW(fresh.CheckStores()) << "launch " << launch;
      next.display().memory()[static_cast<size_t>(kPieceStoreGroup) * kGroupPixels + 1] = 2;
      EXPECT_THROW(fresh.CheckStores(), Finding) << "launch " << launch;
    }
    InstallMachine(&machine_);
  }
}

TEST_F(InvariantsTest, HeapBlocksThatGrowFromGameToGameAreAFinding) {
  if (LiveAllocations() < 0) GTEST_SKIP() << "no allocation hooks without the sanitizers";
  invariants_.Check();  // a fresh board: game 1, the count is taken
  ASSERT_EQ(invariants_.games(), 1);
  Placed = 6;
  invariants_.Check();  // the face
  std::vector<int*> kept;
  for (int i = 0; i < 3; ++i) kept.push_back(new int(i));
  Placed = 0;
  EXPECT_THROW(invariants_.Check(), Finding) << "the next game starts with three blocks more";
  for (int* p : kept) delete p;
}

TEST(Campaign, BulkPlayFinishesEveryBoardItSetsOutTo) {
  // In a folder of its own: no launcher, so Esc ends in the report.
  const std::filesystem::path old = std::filesystem::current_path();
  const std::filesystem::path tmpl = zp::test::MakeTempDir("zp-campaign");
  ASSERT_FALSE(tmpl.empty());
  std::filesystem::current_path(tmpl);
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    EventHost host({EventHost::Event::TimeOfDay(0, seed * 1'000'000'000)});
    AutoPlayer player(seed, 2);
    host.on_idle = [&player](EventHost& h) { player(h); };
    host.EndAt(3600ull * 1000000);
    const RunStats s = RunProgramOn(host, 1);
    EXPECT_EQ(player.finished(), 2) << "seed " << seed;
    EXPECT_EQ(s.reports, 1) << "Esc ends in the report and its key";
    EXPECT_GE(s.games, 2);
  }
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace zp::fuzz
