// Tests of the window host's pump gate: when a poll reads the display.
#include "host/sdl/pump_gate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace zp {
namespace {

constexpr uint64_t kT = PumpGate::kRecheckUs;

TEST(PumpGate, ReadsWhereSomethingCanBeNewAndOnlyThere) {
  struct Case {
    const char* what;
    bool every_poll;
    bool read_before;  // the display was read at `last_us`
    uint64_t last_us;
    bool queued;
    uint64_t now_us;
    bool read;
  };
  const Case cases[] = {
      {"the first poll reads", false, false, 0, false, 5, true},
      {"the first poll reads at time 0", false, false, 0, false, 0, true},
      {"just read, nothing queued", false, true, 100, false, 100, false},
      {"nothing queued within the recheck time", false, true, 100, false, 100 + kT - 1, false},
      {"the recheck time is over", false, true, 100, false, 100 + kT, true},
      {"long after", false, true, 100, false, 100 + 50 * kT, true},
      {"queued input is read at once", false, true, 100, true, 100, true},
      {"queued input just after a read", false, true, 100, true, 101, true},
      {"a clock that went back reads", false, true, 5000, false, 4000, true},
      {"the busy build reads at every poll", true, true, 100, false, 100, true},
      {"the busy build, nothing queued, soon after", true, true, 100, false, 101, true},
  };
  for (const Case& c : cases) {
    PumpGate gate(c.every_poll);
    if (c.read_before) gate.Read(c.last_us);
    EXPECT_EQ(gate.ShouldRead(c.queued, c.now_us), c.read) << c.what;
  }
}

// A program polling on random times, with input arriving on the connection (found only by a
// read) or queued on this side already (found by the gate's look): queued input goes on at the
// poll that first sees it, input on the connection within the recheck time of a poll, and the
// gate reads far less often than the program polls.
TEST(PumpGate, InputWaitsAtMostTheRecheckTimeWhileTheProgramPollsOn) {
  std::mt19937_64 rng(22);
  constexpr uint64_t kMaxGapUs = 300;
  for (int round = 0; round < 200; ++round) {
    PumpGate gate;
    uint64_t now = rng() % 1000;
    uint64_t on_connection_since = 0;  // 0: nothing there
    bool queued = false;
    int reads = 0, polls = 0;
    for (int poll = 0; poll < 2000; ++poll) {
      now += 1 + rng() % kMaxGapUs;
      if (on_connection_since == 0 && rng() % 8 == 0) on_connection_since = now;
      if (rng() % 40 == 0) queued = true;  // came along with a reply
      ++polls;
      if (!gate.ShouldRead(queued, now)) {
        ASSERT_FALSE(queued) << "round " << round << ": queued input left at poll " << poll;
        if (on_connection_since != 0) {
          ASSERT_LT(now - on_connection_since, PumpGate::kRecheckUs + kMaxGapUs)
              << "round " << round << ": input waited on the connection at poll " << poll;
        }
        continue;
      }
      gate.Read(now);
      ++reads;
      on_connection_since = 0;
      queued = false;
    }
    EXPECT_LT(reads * 2, polls) << "round " << round;
  }
}

}  // namespace
}  // namespace zp
