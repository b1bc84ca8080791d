// Input in bursts reads as the same input spread out: random scripts played both ways and
// compared state for state, in shards; the bursts meet every situation of the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/bursts.h"
#include "game/game.h"
#include "platform/machine.h"
#include "shared/pointer.h"
#include "support/temp_dir.h"

namespace zp::fuzz {
namespace {

constexpr int kShards = 8;
constexpr int kScriptsPerShard = 250;  // 2,000 scripts in all

// Each shard in an empty folder of its own: no launcher, so every Esc ends in the report.
class BurstProperty : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = zp::test::MakeTempDir("zp-bursts");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_, dir_;
};

TEST_P(BurstProperty, BurstsLeaveTheGameAsTheSameInputSpreadOut) {
  std::array<int, kSituations> situations{};
  int failures = 0;
  for (int i = 0; i < kScriptsPerShard; ++i) {
    const uint64_t seed =
        static_cast<uint64_t>(GetParam()) * kScriptsPerShard + static_cast<uint64_t>(i) + 1;
    const std::string difference = CompareBurstsWithSpread(MakeBurstScript(seed), &situations);
    if (!difference.empty() && ++failures <= 5)
      ADD_FAILURE() << "script seed " << seed << ": " << difference;
  }
  EXPECT_EQ(failures, 0) << "of " << kScriptsPerShard << " scripts";
  // The scripts must reach every situation, or the comparison proves little there.
  for (int s = 0; s < kSituations; ++s)
    EXPECT_GT(situations[static_cast<size_t>(s)], 0)
        << "no burst met " << SituationName(static_cast<Situation>(s));
}

INSTANTIATE_TEST_SUITE_P(Shards, BurstProperty, ::testing::Range(0, kShards));

// The reference itself: spread input reaches the program one event per wait, so the bursts of
// a script are not all single events, and the two ways differ in how input arrives.
TEST(BurstScripts, HoldBurstsOfSeveralEventsAtOneMoment) {
  const auto script = MakeBurstScript(1);
  size_t longest = 0, run = 0;
  uint64_t at = ~0ull;
  for (const EventHost::Event& e : script) {
    if (e.kind != EventHost::Kind::kInput) continue;
    run = e.at_us == at ? run + 1 : 1;
    at = e.at_us;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 4u);
  EXPECT_EQ(MakeBurstScript(1), script) << "reproducible from the seed";
}

}  // namespace
}  // namespace zp::fuzz

namespace zp::fuzz {
namespace {

// Spread input is the reference only if the machine goes to sleep after the program has read
// everything it was given: at every wait of a polling wait (not a pause, not the report's key
// wait) the keyboard buffer is empty, the position the program last read is the driver's (in
// 8-pixel steps while carrying), and the board and carrying waits have read every press.
TEST(BurstScripts, TheProgramHasReadAllItsInputWheneverTheMachineSleeps) {
  const std::filesystem::path old = std::filesystem::current_path();
  const std::filesystem::path tmpl = zp::test::MakeTempDir("zp-bursts");
  ASSERT_FALSE(tmpl.empty());
  std::filesystem::current_path(tmpl);
  int checked = 0;
  for (uint64_t seed = 1; seed <= 150; ++seed) {
    std::string broken;
    PlayScript(MakeBurstScript(seed), true, [&](Machine& m) {
      if (!broken.empty() || m.pausing() || m.bios().Peek(0x40, 0xF0) == 9) return;
      ++checked;
      const MouseDriver& d = m.mouse();
      const bool carrying =
          m.display().mode() == DisplayMode::kGraphics && d.minX() != 0;  // confined
      const int x = carrying ? d.x() - d.x() % 8 : d.x(), y = carrying ? d.y() - d.y() % 8 : d.y();
      if (!m.keyboard().empty())
        broken = "a key is unread";
      else if (MouseX != x || MouseY != y)
        broken = "the position is unread: " + std::to_string(MouseX) + "," +
                 std::to_string(MouseY) + " against " + std::to_string(x) + "," +
                 std::to_string(y) + " mode " +
                 std::to_string(static_cast<int>(m.display().mode())) + " placed " +
                 std::to_string(Placed) + (carrying ? " carrying" : "");
      else if (m.display().mode() == DisplayMode::kGraphics && Placed < 6 &&
               d.pendingPresses(0) + d.pendingPresses(1) > 0)
        broken = "a press is unread";
    });
    EXPECT_EQ(broken, "") << "script seed " << seed;
  }
  EXPECT_GT(checked, 1000);
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace zp::fuzz
