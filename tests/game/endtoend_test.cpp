// Two games in a row on the headless host: title, a whole game, the face, the next board, quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "support/game_rig.h"
#include "support/reference_face.h"
#include "support/whole_game.h"

namespace zp::test {
namespace {

constexpr size_t kPage = static_cast<size_t>(kScreenWidth) * kScreenHeight;

struct Game {
  std::array<int16_t, 7> x{}, y{};
  int16_t board = 0, piece = 0;
  bool operator==(const Game&) const = default;
};

Game CurrentGame() {
  Game g;
  for (size_t k = 1; k <= 6; ++k) {
    g.x[k] = PieceX[k];
    g.y[k] = PieceY[k];
  }
  g.board = BoardColour;
  g.piece = PieceColour;
  return g;
}

// The script is built in stages; each run replays it from the start on a fresh machine.
enum class Stage { kFirstBoard, kFirstGamePlayed, kNextBoard, kQuit };

class EndToEndTest : public GameRig {
 protected:
  // A fresh machine with the fixed time of day and the script up to `stage`; the run ends when
  // the program would wait past stop_after_sixth_drop seconds after the sixth drop (< 0: none).
  void Restart(Stage stage, double stop_after_sixth_drop) {
    rig_.reset();
    ResetProgramVariables();
    rig_ = std::make_unique<HeadlessRig>();
    WholeGameScript script(host(), {1, 0}, {1, 0.25});  // to a piece and over its hole in one move
    script.Title();
    if (stage == Stage::kFirstBoard) {
      host().StopAt(kTitleMove + 0.5);
      return;
    }
    script.FirstGame(first_.x, first_.y);
    if (stage >= Stage::kNextBoard) host().At(kSixthDrop + 2).Move(330, 250);  // into the face
    if (stage >= Stage::kQuit) host().At(kSixthDrop + 4).Esc();
    // Without a stop of its own, a run that waits far longer than the script stops anyway.
    host().StopAt(kSixthDrop + (stop_after_sixth_drop >= 0 ? stop_after_sixth_drop : 200));
  }

  // The visible page of display memory.
  std::vector<uint8_t> Page() { return {display().memory(), display().memory() + kPage}; }

  Game first_;
};

TEST_F(EndToEndTest, TwoGamesInARowThenTheHandOff) {
  // 1. The first board, to learn its layout.
  Restart(Stage::kFirstBoard, -1);
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_EQ(display().mode(), DisplayMode::kGraphics);
  first_ = CurrentGame();
  for (size_t k = 1; k <= 6; ++k)
    ASSERT_EQ(display().pixel(first_.x[k], first_.y[k]), first_.piece) << k;

  // 2. The same first game played through, stopped in the pause after the sixth drop.
  Restart(Stage::kFirstGamePlayed, 0.5);
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_EQ(CurrentGame().board, first_.board) << "the same time of day gives the same game";
  ASSERT_EQ(Placed, 6);
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(PieceX[k], 1000);
    EXPECT_EQ(display().pixel(Pieces[k].hx, HoleY), first_.piece) << "hole filled";
    for (int x = Pieces[k].frameX1; x <= Pieces[k].frameX2; ++x)
      ASSERT_EQ(display().pixel(x, Pieces[k].frameY1), first_.board) << "frame covered at " << x;
  }
  for (int y = 160; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      ASSERT_EQ(display().pixel(x, y), 0) << "every piece left the ground: " << x << "," << y;
  EXPECT_FALSE(machine().timerArmed());
  const std::vector<uint8_t> finished_board = Page();

  // 3. At the face: the finished board with the face over it and the pointer below the face.
  Restart(Stage::kFirstGamePlayed, 1.5);
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  Display expected_page;
  expected_page.EnterGraphicsMode();
  std::memcpy(expected_page.memory(), finished_board.data(), kPage);
  DrawReferenceFace(expected_page);
  std::vector<uint32_t> expected(kPage);
  for (size_t i = 0; i < kPage; ++i) expected[i] = kPalette[expected_page.memory()[i]];
  for (int i = -7; i <= 7; ++i) {
    expected[static_cast<size_t>(360 * kScreenWidth + 320 + i)] = 0xFFFFFF;
    expected[static_cast<size_t>((360 + i) * kScreenWidth + 320)] = 0xFFFFFF;
  }
  const Frame face = machine().Compose();
  ASSERT_EQ(face.width, kScreenWidth);
  const std::vector<uint32_t> face_frame(face.pixels, face.pixels + kPage);
  int wrong = 0;
  for (size_t i = 0; i < kPage; ++i) wrong += face_frame[i] != expected[i];
  EXPECT_EQ(wrong, 0) << "pixels of the frame at the face that differ from the expected picture";
  EXPECT_EQ(host().lastFrame(), face_frame) << "and that is what was presented";
  EXPECT_TRUE(machine().timerArmed()) << "the face wait is armed";

  // 4. Into the face: the next board, with new colours and a new layout.
  Restart(Stage::kNextBoard, 3);
  ASSERT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_EQ(display().mode(), DisplayMode::kGraphics);
  const Game next = CurrentGame();
  EXPECT_EQ(Placed, 0);
  EXPECT_EQ(QuitFlag, 0);
  EXPECT_NE(next.x, first_.x);
  EXPECT_NE(std::make_pair(next.board, next.piece), std::make_pair(first_.board, first_.piece));
  EXPECT_NE(next.board, next.piece);
  EXPECT_EQ(display().pixel(342, 80), next.board);
  for (size_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(next.x[k], Pieces[k].xMin);
    EXPECT_LE(next.x[k], Pieces[k].xMax);
    EXPECT_EQ(display().pixel(next.x[k], next.y[k]), next.piece);
    EXPECT_EQ(display().pixel(Pieces[k].hx, HoleY), 0) << "holes empty again";
    int dots = 0;
    for (int x = Pieces[k].frameX1; x <= Pieces[k].frameX2; ++x)
      dots += display().pixel(x, Pieces[k].frameY1) == 15;
    const int width = Pieces[k].frameX2 - Pieces[k].frameX1 + 1;
    EXPECT_TRUE(dots >= width / 2 - 1 && dots <= width / 2 + 1) << "dotted frame back: " << dots;
  }
  int face_left = 0;  // white pixels below the board that belong to no piece or its outline
  for (int y = 160; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if (display().pixel(x, y) != 15) continue;
      bool on_piece = false;
      for (size_t k = 1; k <= 6; ++k)
        on_piece |= std::hypot(x - next.x[k], y - next.y[k]) <= Pieces[k].r + 1;
      face_left += !on_piece;
    }
  EXPECT_EQ(face_left, 0) << "the face was cleared before the next board";
  EXPECT_TRUE(mouse().visible());
  EXPECT_TRUE(machine().timerArmed());

  // 5. Esc on that board without a launcher: the report comes over the next board.
  Restart(Stage::kQuit, -1);
  host().At(kSixthDrop + 5).Key(' ');
  ASSERT_EQ(Run(), Ended::kProgramExit);
  EXPECT_EQ(exit_status_, 1);
  EXPECT_EQ(CurrentGame(), next);
  EXPECT_EQ(display().pixel(342, 80), next.board) << "quit from the next board";
  EXPECT_EQ(machine().bios().Peek(0x40, 0xF0), 9);

#ifndef _WIN32
  // 6. The same with a launcher: it takes the program's place and gets the code byte (the
  // Windows hand-off is tested under wine: tests/windows).
  Restart(Stage::kQuit, -1);
  WriteLauncher();
  EXPECT_EQ(RunInChild(), 7) << "the launcher's status: it replaced the program";
  const std::string record = Record();
  EXPECT_EQ(record.substr(0, 2), "09");
  EXPECT_EQ(record, "09" + std::string(30, '0'));
#endif
}

}  // namespace
}  // namespace zp::test
