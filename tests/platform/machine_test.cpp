// Keyboard, clock ticks, random numbers, pause, inactivity timer, BIOS area and polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/headless_rig.h"
#include "game/game.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "shared/pointer.h"

namespace zp {
namespace {

// Each test gets its own HeadlessRig, and so a fresh host, machine and virtual clock. The tests
// script input and time through `host`, call the program's free functions such as PollKey, and
// read the effects back through `machine`.
class MachineTest : public ::testing::Test {
 protected:
  // Declared before the two references, since members are initialised in declaration order and
  // both bind to parts of the rig.
  HeadlessRig rig;
  HeadlessHost& host = rig.host;
  Machine& machine = rig.machine;
};

TEST_F(MachineTest, KeyboardKeepsFifteenKeysAndDropsTheRest) {
  // Push puts keys straight into the buffer, with no poll in between: 'a' to 'o' fill the fifteen
  // places and 'p' to 't' find none.
  for (int i = 0; i < 20; ++i) machine.keyboard().Push(static_cast<uint8_t>('a' + i), 0);
  std::string got;
  for (std::string k; !(k = PollKey()).empty();) got += k;
  EXPECT_EQ(got, "abcdefghijklmno");
  // Room again once read.
  machine.keyboard().Push('z', 0);
  EXPECT_EQ(PollKey(), "z");
  EXPECT_EQ(PollKey(), "");
}

// Typed in one burst, keys reach a program that keeps polling one at a time, all of them, in
// order: the queue in front of the buffer never lets a burst overflow it.
TEST_F(MachineTest, ABurstOfKeysReachesAPollingProgramWhole) {
  // KeyTyped, unlike Push, goes through the input queue, so 40 keys ('A' to 'h') can arrive at
  // once although the buffer holds fifteen.
  for (int i = 0; i < 40; ++i) machine.KeyTyped(static_cast<uint8_t>('A' + i), 0);
  std::string got;
  // A poll may come back empty and then adds nothing. The cap on polls ends the loop even if a key
  // is lost.
  for (int polls = 0; polls < 10'000 && got.size() < 40; ++polls) got += PollKey();
  std::string want;
  for (int i = 0; i < 40; ++i) want += static_cast<char>('A' + i);
  EXPECT_EQ(got, want);
}

TEST_F(MachineTest, ExtendedKeysAreTwoCharactersStartingWithZero) {
  struct Case {
    uint8_t ascii, scan;
    std::string want;
  };
  // The extended keys need the explicit length 2, because a string built from the literal alone
  // would stop at its leading zero byte. The 0xE0 row must also come out with a zero in front, not
  // with 0xE0.
  const Case cases[] = {
      {27, 0x01, "\x1b"},
      {13, 0x1C, "\r"},
      {'q', 0x10, "q"},
      {0, 0x48, std::string("\0\x48", 2)},     // up
      {0, 0x4B, std::string("\0\x4B", 2)},     // left
      {0, 0x3B, std::string("\0\x3B", 2)},     // F1
      {0xE0, 0x50, std::string("\0\x50", 2)},  // grey down arrow
  };
  for (const Case& c : cases) {
    machine.keyboard().Push(c.ascii, c.scan);
    std::string k = PollKey();
    EXPECT_EQ(k, c.want) << int(c.scan);
    if (c.ascii != 27) {
      EXPECT_NE(k, "\x1b");
    }
  }
}

// Ticks are rounded down: 60 s times 18.2065 is 1092.39, which gives 1092.
TEST_F(MachineTest, TicksRunAtEighteenPointTwoHertz) {
  EXPECT_EQ(TicksOfMicros(0), 0u);
  EXPECT_EQ(TicksOfMicros(1'000'000), 18u);
  EXPECT_EQ(TicksOfMicros(60'000'000), 1092u);
  EXPECT_EQ(TicksOfMicros(3600'000'000ull), 65543u);  // 18.2065 per second
  for (uint64_t t : {1ull, 18ull, 1092ull, 1573040ull, 123456789ull}) {
    // MicrosOfTick must give the first microsecond of the tick, so that one microsecond earlier
    // still belongs to the tick before.
    uint64_t us = MicrosOfTick(t);
    EXPECT_EQ(TicksOfMicros(us), t);
    EXPECT_EQ(TicksOfMicros(us - 1), t - 1);
  }
}

TEST_F(MachineTest, ClockSecondsIsTheLocalTimeOfDay) {
  host.SetTimeOfDay(3600.5);
  EXPECT_FLOAT_EQ(ClockSeconds(), 3600.5f);
  host.Advance(2);
  EXPECT_FLOAT_EQ(ClockSeconds(), 3602.5f);
  host.SetTimeOfDay(86399);
  EXPECT_LT(ClockSeconds(), 86400.f);  // wraps at midnight
}

TEST_F(MachineTest, RandomSequenceDependsOnlyOnTheSeed) {
  SeedRandom(45296.25f);
  std::vector<double> a;
  for (int i = 0; i < 100; ++i) a.push_back(RandomFraction());
  SeedRandom(45296.25f);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(RandomFraction(), a[i]);
  // Near 45296 a float has steps of 1/256, so .25 and .3 remain different seeds; the fraction of a
  // second must count.
  SeedRandom(45296.3f);
  EXPECT_NE(RandomFraction(), a[0]);
  // The first value for a given seed is the same on every machine (mt19937 is fully specified).
  SeedRandom(0.0f);
  // The fraction is the top 24 bits of the generator's 32-bit output over 2^24: 9207562 /
  // 16777216, about 0.5488.
  EXPECT_EQ(RandomFraction(), static_cast<double>(2357136044u >> 8) / 16777216.0);
}

TEST_F(MachineTest, RandomFractionsAreMultiplesOfTwoToTheMinus24BelowOne) {
  SeedRandom(1.0f);
  for (int i = 0; i < 100000; ++i) {
    double r = RandomFraction();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    // Scaling by a power of two is exact, so any fraction left in k would show that r is no
    // multiple of 2^-24. The range checks above keep the cast to uint32_t defined.
    double k = r * 16777216.0;
    ASSERT_EQ(k, static_cast<double>(static_cast<uint32_t>(k)));
  }
}

// One second is cut to 18 whole ticks, about 0.989 s, which is why the pause ends before the clock
// reaches 1.0.
TEST_F(MachineTest, PauseLastsEighteenTicks) {
  PauseSeconds(1);
  EXPECT_EQ(machine.Ticks(), 18u);
  EXPECT_LT(host.nowSeconds(), 1.0);
}

TEST_F(MachineTest, KeyEndsThePauseAndStaysUnread) {
  // The key ends the pause at 0.3 s, so the motion scripted for 0.5 s is not reached. The pause
  // only notices the key; PollKey is what takes it out.
  host.At(0.3).Key('x');
  host.At(0.5).Move(10, 10);
  PauseSeconds(1);
  EXPECT_NEAR(host.nowSeconds(), 0.3, 1e-9);
  EXPECT_EQ(PollKey(), "x");
}

TEST_F(MachineTest, PointerMovementDoesNotEndThePause) {
  host.At(0.2).Move(100, 100);
  PauseSeconds(1);
  EXPECT_EQ(machine.Ticks(), 18u);
  EXPECT_EQ(machine.mouse().x(), 100);
}

// A global count, because CountFire has no state of its own; TimerTest::SetUp clears it so that no
// test sees another's expiries.
int g_fired = 0;
void CountFire() { ++g_fired; }

class TimerTest : public MachineTest {
 protected:
  void SetUp() override { g_fired = 0; }
  // Takes a time on the host's clock, not a step, and so expects one that is not before the
  // current time.
  void RunTo(double seconds) { host.Advance(seconds - host.nowSeconds()); }
};

TEST_F(TimerTest, ExpiryActsOnlyAtCheckPoints) {
  ArmTimer(60, CountFire);
  RunTo(59.9);
  CheckPoint();
  EXPECT_EQ(g_fired, 0);
  RunTo(60.1);
  EXPECT_EQ(g_fired, 0) << "nothing runs between check points";
  PollKey();
  EXPECT_EQ(g_fired, 0) << "a poll is no check point";
  CheckPoint();
  EXPECT_EQ(g_fired, 1);
}

// The second arming at 50 s moves the expiry from 60 to 110 s, so the check at 100 s finds nothing
// due.
TEST_F(TimerTest, ArmingAgainRestartsTheCount) {
  ArmTimer(60, CountFire);
  RunTo(50);
  ArmTimer(60, CountFire);
  RunTo(100);
  CheckPoint();
  EXPECT_EQ(g_fired, 0);
  RunTo(110.1);
  CheckPoint();
  EXPECT_EQ(g_fired, 1);
}

TEST_F(TimerTest, DisarmingDropsAnUnhandledExpiry) {
  ArmTimer(60, CountFire);
  RunTo(61);
  DisarmTimer();
  CheckPoint();
  EXPECT_EQ(g_fired, 0);
  EXPECT_FALSE(machine.timerArmed());
}

// 60 s is counted as 1092 whole ticks, which end at about 59.98 s. The first step stops 1 µs short
// of that tick and the second lands 1 µs past it.
TEST_F(TimerTest, CountIs1092Ticks) {
  ArmTimer(60, CountFire);
  host.Advance(static_cast<double>(MicrosOfTick(1092)) / 1e6 - 1e-6);
  CheckPoint();
  EXPECT_EQ(g_fired, 0);
  host.Advance(2e-6);
  CheckPoint();
  EXPECT_EQ(g_fired, 1);
}

TEST_F(TimerTest, WaitingPollsWakeAtTheExpiry) {
  ArmTimer(60, CountFire);
  // Nothing scripted: the polls wait, and virtual time jumps to the expiry.
  while (g_fired == 0) {
    // Both calls are needed: the poll lets time pass, and the check point runs the expired
    // handler.
    PollKey();
    CheckPoint();
  }
  EXPECT_NEAR(host.nowSeconds(), 60.0, 0.06);
  EXPECT_LT(host.waits(), 5);
}

TEST_F(MachineTest, PollsWaitOnlyAfterAWholePassWithNothingNew) {
  host.At(1).Move(5, 5);
  RegisterRecord in, out;
  // Function 3 of the mouse interrupt 0x33 asks for position and buttons; the x position comes
  // back in cx.
  in.ax = 3;
  int polls = 0;
  while (machine.mouse().x() != 5) {
    SoftwareInterrupt(0x33, in, out);
    ++polls;
  }
  EXPECT_EQ(host.waits(), 1);
  EXPECT_GE(polls, 8);
  EXPECT_EQ(out.cx, 5);
}

// With nothing scripted to end the wait, the host throws, so a test that forgets its input fails
// instead of hanging.
TEST_F(MachineTest, WaitingForeverEndsTheScript) { EXPECT_THROW(for (;;) PollKey(), ScriptEnded); }

TEST_F(MachineTest, PresentsOnlyWhenThePictureChanges) {
  machine.display().EnterGraphicsMode();
  // This poll gets the mode change shown first, so that the count taken next is a settled starting
  // point.
  PollKey();
  int presents = host.presents();
  for (int i = 0; i < 5; ++i) machine.PresentIfChanged();
  EXPECT_EQ(host.presents(), presents);
  machine.display().FillBox(0, 0, 9, 9, 4);
  machine.PresentIfChanged();
  EXPECT_EQ(host.presents(), presents + 1);
  EXPECT_EQ(host.lastFrame()[0], kPalette[4]);
}

TEST_F(MachineTest, SoftwareInterruptServesOnlyTheMouse) {
  // Function 1 shows the pointer, but only through interrupt 0x33; the same request on the other
  // two numbers must leave it hidden.
  RegisterRecord in, out;
  in.ax = 1;
  SoftwareInterrupt(0x10, in, out);
  SoftwareInterrupt(0x21, in, out);
  EXPECT_FALSE(machine.mouse().visible());
  SoftwareInterrupt(0x33, in, out);
  EXPECT_TRUE(machine.mouse().visible());
}

TEST_F(MachineTest, BiosCommunicationAreaStartsAtZero) {
  EXPECT_EQ(machine.bios().CommunicationAreaHex(), std::string(32, '0'));
  // Segment 0x40 with offset 0xF0 is linear address 0x400 + 0xF0 = 0x4F0, the byte read back
  // through segment 0. Offsets 0xF0 to 0xFF are the sixteen bytes of the area.
  PokeByte(0x40, 0xF0, 9);
  EXPECT_EQ(PeekByte(0, 0x4F0), 9);
  PokeByte(0x40, 0xFF, 0xAB);
  PokeByte(0xB800, 0, 1);  // outside the BIOS area: ignored
  EXPECT_EQ(machine.bios().CommunicationAreaHex(), "09" + std::string(28, '0') + "ab");
}

TEST_F(MachineTest, DataSegmentOffsetsAreDistinctAndAligned) {
  uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5};
  // Blocks must not overlap and must start on even offsets: if the three bytes of `a` began at 2,
  // `b` could start at 6 at the earliest. Offsets are signed here, hence the cast before `at`.
  int16_t oa = DataOffset(a, 3), ob = DataOffset(b, 2);
  EXPECT_NE(oa, 0);
  EXPECT_EQ(ob % 2, 0);
  EXPECT_GE(ob, oa + 3);
  EXPECT_EQ(*machine.data().at(static_cast<uint16_t>(ob)), 4);
}

}  // namespace
}  // namespace zp

namespace zp {
namespace {

// A device far beyond any real one: a motion and a whole click at every poll of the program.
class FloodHost final : public Host {
 public:
  uint64_t NowMicros() override { return now_; }
  double LocalSecondsSinceMidnight() override { return 43200; }
  bool Pump(InputSink& sink) override {
    if (flooding) {
      ++sent;
      // Stays within 640 by 480 and moves with every event; the first poll sends (7, 13) and a
      // click of button 1, the next uses button 0.
      last = {static_cast<int>(sent * 7 % 640), static_cast<int>(sent * 13 % 480)};
      sink.PointerMoved(last.x, last.y);
      sink.ButtonChanged(static_cast<int>(sent % 2), true);
      sink.ButtonChanged(static_cast<int>(sent % 2), false);
    }
    return flooding;
  }
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override {
    // Time moves by at least 1 µs, even for a deadline already past, and by at most 1000 µs, so a
    // wait neither stands still nor skips far ahead.
    now_ = std::max(now_ + 1, std::min(until.earliest(), now_ + 1000));
    Pump(sink);
  }
  void Present(Picture&) override {}
  void WarpPointer(int, int) override {}
  StartOutcome StartProgram(const StartRequest&) override { return StartOutcome::NotFound(); }

  bool flooding = true;
  uint64_t sent = 0;  // motions sent, and as many clicks
  Point last;

 private:
  uint64_t now_ = 0;
};

// 10^6 polls of a program that reads the presses and the position as the board wait does:
// the queue stays bounded, and what the driver merges is what it would merge anyway: every
// press counted once, the position the last one sent.
TEST(InputFlood, StaysBoundedAndKeepsEveryPress) {
  ResetProgramVariables();
  FloodHost host;
  Machine machine(host);
  // The free functions called below work on the installed machine. It is a local, so it is
  // uninstalled before it goes out of scope.
  InstallMachine(&machine);
  long presses = 0;
  while (machine.polls() < 1'000'000) {
    presses += ButtonPresses();
    GetMouse();
  }
  const size_t high_water = machine.inputQueue().highWater();
  host.flooding = false;
  // With the flood off, polling empties the queue. Both loops are bounded, so a queue that never
  // drains fails the check below instead of hanging.
  for (int i = 0; i < 100 * kIdlePollsBeforeWait && machine.queuedInput() > 0; ++i) GetMouse();
  for (int i = 0; i < 100'000 && machine.queuedInput() > 0; ++i) GetMouse();
  // The draining loops call only GetMouse, so presses delivered meanwhile are still uncounted and
  // are collected here.
  presses += ButtonPresses();
  EXPECT_EQ(machine.queuedInput(), 0u);
  EXPECT_LE(high_water, InputQueue::kCapacity);
  EXPECT_GT(high_water, InputQueue::kCapacity / 2) << "the flood did fill the queue";
  EXPECT_EQ(presses, static_cast<long>(host.sent)) << "every press counted once";
  EXPECT_EQ(MouseX, host.last.x);
  EXPECT_EQ(MouseY, host.last.y);
  EXPECT_FALSE(machine.mouse().held(0) || machine.mouse().held(1));
  std::printf("flood: %llu motions and clicks over 1,000,000 polls; queue at most %zu events\n",
              static_cast<unsigned long long>(host.sent), high_water);
  InstallMachine(nullptr);
}

}  // namespace
}  // namespace zp

namespace zp {
namespace {

// Notes, for each wait of the machine, whether it said that only a key ends it; a key comes at
// the wait numbered `key_at_wait` (from 1).
class WaitWatchHost final : public Host {
 public:
  uint64_t NowMicros() override { return now_; }
  double LocalSecondsSinceMidnight() override { return 43200; }
  bool Pump(InputSink&) override { return false; }
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override {
    key_only.push_back(until.key_only);
    // Jumps to the deadline, or a full second ahead if there is none, so a wait with no timer set
    // still makes progress.
    now_ =
        until.earliest() != kNoDeadline ? std::max(now_ + 1, until.earliest()) : now_ + 1'000'000;
    // Tested after the push, so the first wait is number 1. Equality sends the key just once, and
    // the default of -1 matches no wait.
    if (static_cast<int>(key_only.size()) == key_at_wait) sink.KeyTyped('x', 0);
  }
  void Present(Picture&) override {}
  void WarpPointer(int, int) override {}
  StartOutcome StartProgram(const StartRequest&) override { return StartOutcome::NotFound(); }

  std::vector<bool> key_only;
  int key_at_wait = -1;

 private:
  uint64_t now_ = 0;
};

TEST(MachineWaits, TellTheHostWhenOnlyAKeyEndsThem) {
  struct Case {
    const char* what;
    std::function<void()> run;
    bool key_only;
  };
  const Case cases[] = {
      {"a pause", [] { PauseSeconds(1); }, true},
      {"a polling wait (the board's)",
       [] {
         for (int i = 0; i < 50; ++i) {
           ButtonPresses();
           GetMouse();
         }
       },
       false},
      {"\"Hit any key\" after a failed hand-off",
       [] { EXPECT_THROW(StartProgram("menu"), ProgramExit); }, true},
  };
  for (const Case& c : cases) {
    ResetProgramVariables();
    WaitWatchHost host;
    host.key_at_wait = 3;  // ends "Hit any key"
    Machine machine(host);
    InstallMachine(&machine);
    c.run();
    // Without this check, a case that never waited would pass, as the loop below would have
    // nothing to compare.
    ASSERT_FALSE(host.key_only.empty()) << c.what << ": never waited";
    for (const bool k : host.key_only) EXPECT_EQ(k, c.key_only) << c.what;
    InstallMachine(nullptr);
  }
}

}  // namespace
}  // namespace zp
