// Mouse driver requests: visibility, reset, ranges, press counts, shape and pointer drawing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/machine.h"
#include "platform/mouse.h"

namespace zp {
namespace {

// The cross the game installs: white bars through row 7 and column 7.
constexpr std::array<uint16_t, 32> kCross = {
    0xFEFF, 0xFEFF, 0xFEFF, 0xFEFF, 0xFEFF, 0xFEFF, 0xFEFF, 0x0001, 0xFEFF, 0xFEFF, 0xFEFF,
    0xFEFF, 0xFEFF, 0xFEFF, 0xFEFF, 0xFFFF, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
    0x0100, 0xFFFE, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0000};

class MouseTest : public ::testing::Test {
 protected:
  // Sends one request the way a program would: the function number in ax, its arguments in bx, cx
  // and dx, with the answer coming back in a separate register record. Arguments left out go as 0.
  // The fixture's data segment goes with every request, so an offset from DefineCross can be used
  // in function 9.
  RegisterRecord Call(int16_t ax, int16_t bx = 0, int16_t cx = 0, int16_t dx = 0) {
    RegisterRecord in, out;
    in.ax = ax;
    in.bx = bx;
    in.cx = cx;
    in.dx = dx;
    mouse.Request(in, out, data);
    return out;
  }
  // Function 5 takes the button number in bx and answers with the count in bx. Asking also clears
  // that button's count, so two calls in a row can differ.
  int Presses(int button) { return Call(5, static_cast<int16_t>(button)).bx; }
  // Stores each word low byte first, so 0xFEFF becomes FF FE, and returns the offset that function
  // 9 expects in dx.
  uint16_t DefineCross() {
    uint8_t bytes[64];
    for (size_t i = 0; i < 32; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(kCross[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(kCross[i] >> 8);
    }
    return data.Define(bytes, 64);
  }

  MouseDriver mouse;
  DataSegment data;
};

// The counter runs -1 after the reset, then 0, 0, -1, -2, -1, 0; the pointer is visible only at 0.
TEST_F(MouseTest, VisibilityCounterNeverRisesAboveZero) {
  Call(0);
  EXPECT_EQ(mouse.visibility(), -1);
  EXPECT_FALSE(mouse.visible());
  Call(1);
  EXPECT_TRUE(mouse.visible());
  Call(1);  // a second show leaves it at 0
  EXPECT_EQ(mouse.visibility(), 0);
  Call(2);  // so one hide hides it
  EXPECT_FALSE(mouse.visible());
  Call(2);
  Call(1);
  EXPECT_FALSE(mouse.visible()) << "two hides need two shows";
  Call(1);
  EXPECT_TRUE(mouse.visible());
}

TEST_F(MouseTest, ResetHidesAndFreesTheWholeScreen) {
  Call(1);
  Call(7, 0, 24, 623);
  Call(8, 0, 24, 455);
  RegisterRecord out = Call(0);
  EXPECT_EQ(out.ax, -1);
  EXPECT_EQ(out.bx, 2);
  EXPECT_FALSE(mouse.visible());
  // Both coordinates lie outside the ranges set above (0 is below 24, 479 above 455), so reading
  // them back unchanged shows that the reset dropped both ranges.
  mouse.HostMoved(0, 479);
  EXPECT_EQ(Call(3).cx, 0);
  EXPECT_EQ(Call(3).dx, 479);
}

TEST_F(MouseTest, RangeMovesThePointerIntoItAtOnce) {
  // x lies below its coming range and y above it, so the two requests pull the pointer in from
  // opposite sides without any host motion.
  mouse.HostMoved(10, 470);
  Call(7, 0, 24, 623);
  Call(8, 0, 24, 455);
  RegisterRecord pos = Call(3);
  EXPECT_EQ(pos.cx, 24);
  EXPECT_EQ(pos.dx, 455);
  mouse.HostMoved(700, -5);  // host pointer beyond the range and the window
  pos = Call(3);
  EXPECT_EQ(pos.cx, 623);
  EXPECT_EQ(pos.dx, 24);
  // Freeing the range keeps the position until the host moves again.
  Call(7, 0, 0, 639);
  Call(8, 0, 0, 479);
  EXPECT_EQ(Call(3).cx, 623);
  mouse.HostMoved(3, 2);
  pos = Call(3);
  EXPECT_EQ(pos.cx, 3);
  EXPECT_EQ(pos.dx, 2);
}

TEST_F(MouseTest, RangeGivenBackwardsIsTakenInOrder) {
  mouse.HostMoved(5, 5);
  // The ends are swapped to 100..600, and the pointer at 5 moves to the nearer end, 100.
  Call(7, 0, 600, 100);
  EXPECT_EQ(mouse.minX(), 100);
  EXPECT_EQ(mouse.maxX(), 600);
  EXPECT_EQ(Call(3).cx, 100);
}

TEST_F(MouseTest, PressCountsAreTransitionsSinceTheLastRequest) {
  mouse.HostButton(0, true);
  mouse.HostButton(0, true);  // still held: no new press
  EXPECT_EQ(Presses(0), 1);
  EXPECT_EQ(Presses(0), 0) << "a held button counts once";
  mouse.HostButton(0, false);
  mouse.HostButton(0, true);
  mouse.HostButton(0, false);
  mouse.HostButton(1, true);
  mouse.HostButton(1, false);
  // One new press of each button since the last requests. The order in which the two operands are
  // evaluated does not matter, because each request clears only its own button.
  EXPECT_EQ(Presses(0) + Presses(1), 2);
  mouse.HostButton(0, true);
  mouse.HostButton(0, false);
  mouse.HostButton(0, true);
  mouse.HostButton(0, false);
  mouse.HostButton(1, true);
  EXPECT_EQ(Presses(0) + Presses(1), 3) << "two left and one right";
  EXPECT_EQ(Presses(0) + Presses(1), 0);
}

TEST_F(MouseTest, PressCountOfOneButtonLeavesTheOtherAlone) {
  mouse.HostButton(1, true);
  EXPECT_EQ(Presses(0), 0);
  EXPECT_EQ(Presses(1), 1);
  EXPECT_EQ(Presses(7), 0);   // no such button
  mouse.HostButton(5, true);  // ignored
  EXPECT_EQ(Presses(0) + Presses(1), 0);
}

TEST_F(MouseTest, SetPositionClampsAndAsksTheHostToFollow) {
  Call(4, 0, 320, 360);
  EXPECT_EQ(Call(3).cx, 320);
  EXPECT_EQ(Call(3).dx, 360);
  int x, y;
  // The position to pass to the host is handed out once: the first call fills x and y and returns
  // true, the second finds nothing pending.
  ASSERT_TRUE(mouse.takeWarp(x, y));
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 360);
  EXPECT_FALSE(mouse.takeWarp(x, y));
  Call(4, 0, 2000, -3);
  EXPECT_EQ(Call(3).cx, 639);
  EXPECT_EQ(Call(3).dx, 0);
}

TEST_F(MouseTest, OtherFunctionsChangeNothing) {
  mouse.HostMoved(100, 100);
  Call(1);
  // For these function numbers, negative and large ones included, the output registers repeat the
  // input and the pointer's state stays as it was.
  const int16_t functions[] = {6, 10, 11, 36, -1, 1000};
  for (int16_t f : functions) {
    RegisterRecord out = Call(f, 3, 4, 5);
    EXPECT_EQ(out.ax, f);
    EXPECT_EQ(out.bx, 3);
  }
  EXPECT_TRUE(mouse.visible());
  EXPECT_EQ(mouse.x(), 100);
  EXPECT_EQ(mouse.maxX(), 639);
}

TEST_F(MouseTest, ShapeTakesExactlyTheSixtyFourBytesAtTheOffset) {
  uint8_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Other bytes are defined first, so a driver that ignored the offset in dx and read from the
  // earlier bytes would pick up 1, 2, 3 and fail the comparison.
  data.Define(before, 8);
  uint16_t offset = DefineCross();
  Call(9, 7, 7, static_cast<int16_t>(offset));
  EXPECT_EQ(mouse.shape(), kCross);
  EXPECT_EQ(mouse.hotSpotX(), 7);
  EXPECT_EQ(mouse.hotSpotY(), 7);
  // Later changes to the program's bytes do not reach the installed shape.
  *data.at(offset) = 0;
  EXPECT_EQ(mouse.shape(), kCross);
}

TEST_F(MouseTest, CrossBarsCrossOnTheReportedPosition) {
  Call(0);
  Call(9, 7, 7, static_cast<int16_t>(DefineCross()));
  Call(1);
  mouse.HostMoved(100, 100);
  std::vector<uint8_t> page(kScreenWidth * kScreenHeight, 0);
  mouse.DrawPointer(page.data());
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      // With the hot spot at (7, 7) the shape's top left corner lies at (93, 93). The bars fill
      // columns and rows 0 to 14 of the 16, hence 93 to 107; the last row and column are
      // transparent.
      bool bar = (y == 100 && x >= 93 && x <= 107) || (x == 100 && y >= 93 && y <= 107);
      ASSERT_EQ(page[static_cast<size_t>(y * kScreenWidth + x)], bar ? 15 : 0) << x << "," << y;
    }
}

TEST_F(MouseTest, PointerIsScreenAndMaskXorCursorClippedAtTheEdges) {
  Call(0);
  Call(9, 7, 7, static_cast<int16_t>(DefineCross()));
  Call(1);
  std::vector<uint8_t> page(kScreenWidth * kScreenHeight, 6);
  // The shape now starts at (-7, -7), so only its columns and rows 7 to 15 land on the page. Shape
  // column 14 falls on page column 7, the last bar pixel, and the transparent column 15 falls on
  // page column 8.
  mouse.HostMoved(0, 0);
  mouse.DrawPointer(page.data());
  // Transparent pixels keep the screen; the bars are (6 AND 0) XOR 15 = 15.
  EXPECT_EQ(page[0], 15);
  EXPECT_EQ(page[7], 15);
  EXPECT_EQ(page[8], 6);
  EXPECT_EQ(page[7 * kScreenWidth], 15);
  EXPECT_EQ(page[1 * kScreenWidth + 1], 6);
  mouse.HostMoved(639, 479);
  mouse.DrawPointer(page.data());  // bars run off the right and bottom: no write past the page
  // The horizontal bar starts at 639 - 7 = 632 and the vertical one at 479 - 7 = 472; row 471 is
  // just above the shape and keeps the 6.
  EXPECT_EQ(page[479 * kScreenWidth + 632], 15);
  EXPECT_EQ(page[472 * kScreenWidth + 639], 15);
  EXPECT_EQ(page[471 * kScreenWidth + 639], 6);
}

TEST_F(MouseTest, HiddenPointerDrawsNothing) {
  std::vector<uint8_t> page(kScreenWidth * kScreenHeight, 3);
  Call(0);
  mouse.DrawPointer(page.data());
  for (uint8_t p : page) ASSERT_EQ(p, 3);
}

}  // namespace
}  // namespace zp
