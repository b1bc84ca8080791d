// Pointer services: position, press counts, show and hide, the words they leave, the cross
// shape, and where the inactivity timeout can cut them short.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "shared/pointer.h"
#include "shared/shared_rig.h"

namespace zp::test {
namespace {

using Words = std::array<int16_t, 8>;  // ax, bx, cx, dx, bp, si, di, flags
Words WordsOf(const RegisterRecord& r) {
  return {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags};
}
RegisterRecord RecordOf(const Words& w) { return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]}; }

class PointerTest : public SharedRig {
 protected:
  void SetUp() override {
    SharedRig::SetUp();
    Request(0);  // reset, as the flow does on entering the graphics mode: pointer hidden
  }
  // A driver request through records of the test's own, leaving InRegs and OutRegs alone.
  RegisterRecord Request(int16_t ax, int16_t bx = 0, int16_t cx = 0, int16_t dx = 0) {
    RegisterRecord in{ax, bx, cx, dx}, out;
    SoftwareInterrupt(0x33, in, out);
    return out;
  }
  // Moves the host pointer now and lets the driver take it in.
  void MoveNow(int x, int y) {
    host().At(host().nowSeconds()).Move(x, y);
    Settle();
  }
  // Left and right clicks a second from now, the clock then moved onto them.
  void ClickSoon(int left, int right) {
    host().At(host().nowSeconds() + 1);
    for (int i = 0; i < left; ++i) host().Click(0);
    for (int i = 0; i < right; ++i) host().Click(1);
    host().Advance(1);
    Settle();
  }
};

TEST_F(PointerTest, GetMouseReadsThePositionIntoMouseXY) {
  host().At(0).Move(123, 456);
  GetMouse();
  EXPECT_EQ(InRegs.ax, 3);
  EXPECT_EQ(MouseX, 123);
  EXPECT_EQ(MouseY, 456);

  host().At(1).Move(5, 6);
  host().Advance(1);
  Settle();
  GetMouse();
  EXPECT_EQ(MouseX, 5);
  EXPECT_EQ(MouseY, 6);
}

TEST_F(PointerTest, GetMouseReportsTheDriversConfinedPosition) {
  MoveNow(10, 470);
  Request(7, 0, 24, 623);
  Request(8, 0, 24, 455);
  GetMouse();
  EXPECT_EQ(MouseX, 24);
  EXPECT_EQ(MouseY, 455);
}

TEST_F(PointerTest, ButtonPressesSumsBothButtonsOncePerPress) {
  struct Case {
    int left, right, expected;
  };
  const Case cases[] = {{0, 0, 0}, {2, 1, 3}, {1, 0, 1}, {0, 2, 2}, {3, 3, 6}};
  for (const Case& c : cases) {
    ClickSoon(c.left, c.right);
    EXPECT_EQ(ButtonPresses(), c.expected) << c.left << " left, " << c.right << " right";
    EXPECT_EQ(ButtonPresses(), 0) << "counted again after " << c.left << " left, " << c.right
                                  << " right";
  }
}

TEST_F(PointerTest, ButtonHeldDownCountsOnce) {
  host().At(1).Down(0);
  host().At(3).Up(0);
  host().At(4).Down(0);
  host().Advance(1);
  Settle();
  EXPECT_EQ(ButtonPresses(), 1);
  EXPECT_EQ(ButtonPresses(), 0) << "still held";
  host().Advance(2);
  Settle();
  EXPECT_EQ(ButtonPresses(), 0) << "a release is no press";
  host().Advance(1);
  Settle();
  EXPECT_EQ(ButtonPresses(), 1) << "pressed again";
}

TEST_F(PointerTest, TwoShowsAndOneHideLeaveThePointerHidden) {
  ASSERT_FALSE(mouse().visible());
  ShowMouse();
  EXPECT_EQ(InRegs.ax, 1);
  EXPECT_TRUE(mouse().visible());
  ShowMouse();
  EXPECT_TRUE(mouse().visible());
  HideMouse();
  EXPECT_EQ(InRegs.ax, 2);
  EXPECT_FALSE(mouse().visible());
  ShowMouse();
  EXPECT_TRUE(mouse().visible()) << "one show undoes the one hide";
}

// Each request writes ax and the words its function takes; every other word keeps what was
// there before, and bp, si, di and flags are never written at all.
TEST_F(PointerTest, RequestsWriteOnlyTheWordsTheyTake) {
  host().At(0).Move(100, 200);
  GetMouse();
  ShowMouse();
  HideMouse();
  ButtonPresses();
  EXPECT_EQ(InRegs.bp, 0);
  EXPECT_EQ(InRegs.si, 0);
  EXPECT_EQ(InRegs.di, 0);
  EXPECT_EQ(InRegs.flags, 0);

  struct Case {
    const char* name;
    void (*run)();
    Words after;
  };
  const Words before = {-9, 11, 22, 33, 44, 55, 66, 77};
  const Case cases[] = {
      {"GetMouse", [] { GetMouse(); }, {3, 11, 22, 33, 44, 55, 66, 77}},
      {"ShowMouse", [] { ShowMouse(); }, {1, 11, 22, 33, 44, 55, 66, 77}},
      {"HideMouse", [] { HideMouse(); }, {2, 11, 22, 33, 44, 55, 66, 77}},
      {"ButtonPresses", [] { ButtonPresses(); }, {5, 1, 22, 33, 44, 55, 66, 77}},
  };
  for (const Case& c : cases) {
    InRegs = RecordOf(before);
    c.run();
    EXPECT_EQ(WordsOf(InRegs), c.after) << c.name;
  }
}

// The installed shape draws a one-pixel white cross whose bars cross on the reported position.
TEST_F(PointerTest, CursorMaskDrawsACrossCentredOnThePosition) {
  EnterGraphicsMode();
  Request(0);
  Request(9, 7, 7, DataOffset(CursorMask, 64));
  MoveNow(100, 100);
  ShowMouse();
  const Frame f = machine().Compose();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  int white = 0, misplaced = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (f.pixels[y * f.width + x] != 0xFFFFFF) continue;
      ++white;
      const bool on_bar = (y == 100 && x >= 93 && x <= 107) || (x == 100 && y >= 93 && y <= 107);
      if (!on_bar) ++misplaced;
    }
  }
  EXPECT_EQ(white, 29) << "15 across and 15 down, sharing the centre";
  EXPECT_EQ(misplaced, 0);
}

// --- Check points ---

TEST_F(PointerTest, ExpiredTimerAbandonsEachAtEntry) {
  struct Case {
    const char* name;
    void (*run)();
  };
  const Case cases[] = {
      {"GetMouse", [] { GetMouse(); }},
      {"ButtonPresses", [] { ButtonPresses(); }},
      {"ShowMouse", [] { ShowMouse(); }},
      {"HideMouse", [] { HideMouse(); }},
  };
  const Words in = {-9, 11, 22, 33, 0, 0, 0, 0}, out = {-1, -2, -3, -4, -5, -6, -7, -8};
  for (const Case& c : cases) {
    ClickSoon(1, 0);
    MoveNow(200, 100);  // the driver now holds a new position and one left press
    MouseX = MouseY = -1;
    InRegs = RecordOf(in);
    OutRegs = RecordOf(out);
    const int visibility = mouse().visibility();

    ExpireTimer();
    EXPECT_THROW(c.run(), Abandoned) << c.name;
    DisarmTimer();

    EXPECT_EQ(MouseX, -1) << c.name;
    EXPECT_EQ(MouseY, -1) << c.name;
    EXPECT_EQ(WordsOf(InRegs), in) << c.name;
    EXPECT_EQ(WordsOf(OutRegs), out) << c.name;
    EXPECT_EQ(mouse().visibility(), visibility) << c.name;
    EXPECT_EQ(Request(5, 0).bx, 1) << c.name << ": the press was taken";
  }
}

// What the program can see at each check point of one GetMouse.
struct Seen {
  int16_t in_ax, out_cx, out_dx, mouse_x, mouse_y;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{ax " << s.in_ax << ", out " << s.out_cx << "," << s.out_dx << ", Mouse "
            << s.mouse_x << "," << s.mouse_y << "}";
}

class GetMouseCheckPointTest : public PointerTest {
 protected:
  void OnCheckPoint(int) override {
    seen.push_back({InRegs.ax, OutRegs.cx, OutRegs.dx, MouseX, MouseY});
  }
  // One GetMouse from old values (MouseX, MouseY -1) with the pointer at (123, 456), cut short
  // at check point throw_at (0: run through). True when it was cut short.
  bool RunGetMouse(int throw_at) {
    InRegs = OutRegs = RegisterRecord{};
    MouseX = MouseY = -1;
    seen.clear();
    ProbeCheckPoints(throw_at);
    try {
      GetMouse();
    } catch (const Abandoned&) {
      return true;
    }
    return false;
  }
  std::vector<Seen> seen;
};

TEST_F(GetMouseCheckPointTest, CheckPointOnEntryAndAfterEachStep) {
  MoveNow(123, 456);
  ASSERT_FALSE(RunGetMouse(0));
  const std::vector<Seen> expected = {
      {0, 0, 0, -1, -1},        // entry
      {3, 0, 0, -1, -1},        // function number written
      {3, 123, 456, -1, -1},    // request made
      {3, 123, 456, 123, -1},   // MouseX written
      {3, 123, 456, 123, 456},  // MouseY written
  };
  EXPECT_EQ(seen, expected);
}

// kept: a GetMouse cut short between its two writes leaves MouseX new and MouseY old.
TEST_F(GetMouseCheckPointTest, CutShortAfterMouseXLeavesMouseYOld) {
  MoveNow(123, 456);
  ASSERT_FALSE(RunGetMouse(0));
  const std::vector<Seen> full = seen;
  int after_x = 0;  // the first check point that sees the new MouseX
  for (size_t i = 0; i < full.size() && after_x == 0; ++i)
    if (full[i].mouse_x == 123) after_x = static_cast<int>(i) + 1;
  ASSERT_GT(after_x, 0);

  ASSERT_TRUE(RunGetMouse(after_x));
  EXPECT_EQ(MouseX, 123);
  EXPECT_EQ(MouseY, -1);

  // Cut short at any check point, it leaves just what that check point saw.
  for (int n = 1; n <= static_cast<int>(full.size()); ++n) {
    ASSERT_TRUE(RunGetMouse(n)) << n;
    EXPECT_EQ(MouseX, full[static_cast<size_t>(n) - 1].mouse_x) << "cut short at check point " << n;
    EXPECT_EQ(MouseY, full[static_cast<size_t>(n) - 1].mouse_y) << "cut short at check point " << n;
  }
}

}  // namespace
}  // namespace zp::test
