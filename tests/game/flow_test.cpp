// The program flow on the headless host: title, its waits, the board wait, timeout and quit.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/services.h"
#include "support/game_rig.h"

namespace zp::test {
namespace {

class FlowTest : public GameRig {
 protected:
  bool InTitle() {
    return display().mode() == DisplayMode::kText &&
           TextRow(11).find("ZEPHORANDULE") != std::string::npos;
  }
  bool OnBoard() { return display().mode() == DisplayMode::kGraphics; }
};

TEST_F(FlowTest, TitleShowsThreeLinesInABlinkingColour) {
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_EQ(display().mode(), DisplayMode::kText);
  struct Line {
    int row, column;
    std::string text;
  };
  const Line lines[] = {
      {11, 14, "ZEPHORANDULE"}, {13, 10, "Move mouse to begin."}, {14, 10, "Press [Esc] to quit."}};
  ASSERT_GE(TitleColour, 17);
  ASSERT_LE(TitleColour, 22);
  const uint8_t attr = static_cast<uint8_t>(0x80 | (TitleColour - 16));
  for (const Line& l : lines) {
    const auto lead = static_cast<size_t>(l.column - 1);  // blanks before the text
    EXPECT_EQ(TextRow(l.row).substr(lead, l.text.size()), l.text);
    EXPECT_EQ(TextRow(l.row).substr(0, lead), std::string(lead, ' '));
    for (size_t i = 0; i < l.text.size(); ++i)
      EXPECT_EQ(display().cell(l.row, l.column + static_cast<int>(i)).attr, attr);
  }
  EXPECT_FALSE(machine().timerArmed()) << "the title never times out";
}

TEST_F(FlowTest, TitleColourComesFromTheClockSeed) {
  host().SetTimeOfDay(4321.5);
  Run();
  SeedRandom(4321.5f);
  EXPECT_EQ(TitleColour, 17 + static_cast<int>(6 * RandomFraction()));
}

TEST_F(FlowTest, KeyDuringThePauseEndsItAndEscThenQuits) {
  host().At(0.5).Esc();
  host().At(0.7).Key('k');  // answers the report at once if the pause ended at 0.5
  EXPECT_EQ(Run(), Ended::kProgramExit);
  EXPECT_EQ(exit_status_, 1);
  EXPECT_NEAR(host().nowSeconds(), 0.7, 1e-6);
  EXPECT_NE(TextRow(15).find("File not found"), std::string::npos) << TextRow(15);
  EXPECT_NE(TextRow(16).find("Hit any key to return to system"), std::string::npos);
  EXPECT_TRUE(InTitle()) << "the title stays under the report";
  EXPECT_EQ(machine().bios().Peek(0x40, 0xF0), 9);
}

TEST_F(FlowTest, MovementDuringThePauseDoesNotStartTheGame) {
  host().At(0.5).Move(200, 200);
  host().StopAt(300);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(InTitle()) << "the title wait starts from the position read after the pause";
}

TEST_F(FlowTest, ClicksAndOtherKeysAtTheTitleDoNothing) {
  host().At(2).Click(0).Click(1).Key('a').Key(13, 0x1C).Key(0, 0x48).Key(0, 0x3B);
  host().StopAt(600);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(InTitle());
  EXPECT_TRUE(machine().keyboard().empty()) << "the keys were read and ignored";
}

TEST_F(FlowTest, MovementLeadsToGraphicsWithTheCrossAtThePointer) {
  host().At(2).Move(100, 100);
  host().StopAt(10);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_TRUE(OnBoard());
  EXPECT_TRUE(mouse().visible());
  EXPECT_EQ(mouse().x(), 100);
  EXPECT_EQ(mouse().y(), 100);
  EXPECT_EQ(mouse().hotSpotX(), 7);
  EXPECT_EQ(mouse().hotSpotY(), 7);
  Frame f = machine().Compose();
  for (int i = -7; i <= 7; ++i) {
    EXPECT_EQ(f.pixels[100 * 640 + 100 + i], 0xFFFFFFu);
    EXPECT_EQ(f.pixels[(100 + i) * 640 + 100], 0xFFFFFFu);
  }
  EXPECT_EQ(host().lastFrame()[100 * 640 + 93], 0xFFFFFFu) << "and it was presented";
}

TEST_F(FlowTest, SixtySecondsWithoutMovementOnTheBoardLeadBackToTheTitle) {
  host().At(2).Move(100, 100);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(InTitle());
  // Armed at the first board pass (about 2 s), handled within a poll of its expiry, then the
  // title's one-second pause: the title wait is reached at about 63 s.
  EXPECT_NEAR(host().nowSeconds(), 63.0, 0.1);
  EXPECT_FALSE(machine().timerArmed());
  // The title colour is drawn anew from the clock as it stood at the expiry: armed at 2 s,
  // 1,092 ticks later.
  const uint64_t expiry_us = MicrosOfTick(TicksOfMicros(2'000'000) + 1092);
  const double clock = std::fmod(12 * 3600.0 + static_cast<double>(expiry_us) / 1e6, 86400.0);
  SeedRandom(static_cast<float>(clock));
  EXPECT_EQ(TitleColour, 17 + static_cast<int>(6 * RandomFraction()));
  SeedRandom(12 * 3600.0f);  // the first title's seed: at this time of day the two differ
  EXPECT_NE(TitleColour, 17 + static_cast<int>(6 * RandomFraction()));
}

TEST_F(FlowTest, EveryMovementOnTheBoardArmsTheTimerAfresh) {
  host().At(2).Move(100, 100);
  host().At(61).Move(101, 100);
  host().At(65).Click(0).Key('q');  // a click that picks nothing up and a key change nothing
  host().StopAt(120.5);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(OnBoard()) << "59 s, a small movement and 59 s more: no timeout";
  EXPECT_TRUE(machine().timerArmed());
}

TEST_F(FlowTest, BoardTimesOutSixtySecondsAfterTheLastMovement) {
  host().At(2).Move(100, 100);
  host().At(61).Move(101, 100);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(InTitle());
  EXPECT_NEAR(host().nowSeconds(), 122.0, 0.1);
}

TEST_F(FlowTest, ArrowAndFunctionKeysAreNeverEsc) {
  host().At(2).Move(100, 100);
  host().At(3).Key(0, 0x48).Key(0, 0x50).Key(0, 0x4B).Key(0, 0x4D).Key(0, 0x3B).Key(0, 0x01);
  host().StopAt(30);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_TRUE(OnBoard());
}

TEST_F(FlowTest, TimeoutResetsTheDriverAndInstallsTheSameShapeAgain) {
  host().At(2).Move(100, 100);
  host().At(70).Move(300, 300);  // at the title again: starts a second game
  host().StopAt(80);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_TRUE(OnBoard());
  EXPECT_EQ(mouse().minX(), 0);
  EXPECT_EQ(mouse().maxY(), 479);
  const uint8_t* mask = CursorMask;
  for (size_t i = 0; i < 32; ++i)
    EXPECT_EQ(mouse().shape()[i], mask[2 * i] | mask[2 * i + 1] << 8) << i;
}

TEST_F(FlowTest, EscOnTheBoardReportsAMissingLauncherOverTheBoard) {
  host().At(2).Move(100, 100);
  host().At(3).Esc();
  host().At(4).Key(' ');
  EXPECT_EQ(Run(), Ended::kProgramExit);
  EXPECT_EQ(exit_status_, 1);
  EXPECT_TRUE(OnBoard()) << "the mode is not changed on the way out";
  EXPECT_EQ(machine().bios().Peek(0x40, 0xF0), 9);
}

#ifndef _WIN32
// Esc with a launcher beside the program: the process is replaced, so the run is forked.
// (The Windows hand-off, a child process waited for, is tested under wine: tests/windows.)
using HandOffFlowTest = FlowTest;

TEST_F(HandOffFlowTest, EscAtTheTitleStartsTheLauncherWithCodeNine) {
  WriteLauncher();
  host().At(1.5).Esc();
  EXPECT_EQ(RunInChild(), 7) << "the launcher's status: it replaced the program";
  EXPECT_EQ(Record(), "09" + std::string(30, '0'));
}

TEST_F(HandOffFlowTest, EscOnTheBoardStartsTheLauncherWithCodeNine) {
  WriteLauncher();
  host().At(2).Move(100, 100);
  host().At(3).Esc();
  EXPECT_EQ(RunInChild(), 7);
  EXPECT_EQ(Record(), "09" + std::string(30, '0'));
}
#endif

}  // namespace
}  // namespace zp::test
