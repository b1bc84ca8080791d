// The presenter: pictures composed only where they changed are, pixel for pixel, the whole
// picture (in graphics the visible page with the pointer drawn over it), and so is a host's copy
// updated only in each present's changed rectangle; a pointer move shows only its own pixels; what
// shows nothing new presents nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blockstore/blockstore.h"
#include "game/pieces.h"
#include "platform/presenter.h"
#include "platform/services.h"
#include "support/game_rig.h"

namespace zp::test {
namespace {

// Passes everything on to the scripted host; at every present it composes the picture by
// its changed pixels and copies only the changed rectangle into a picture of its own, as a
// window host does, and compares both with a whole picture composed afresh by a presenter of
// its own.
class CheckingHost final : public ForwardingHost {
 public:
  explicit CheckingHost(HeadlessHost& script) : ForwardingHost(script), script_(script) {}
  void Watch(Machine* machine) { machine_ = machine; }

  void Present(Picture& picture) override {
    ++presents;
    bands.push_back(picture.changed());
    areas.push_back(picture.changedArea());
    times.push_back(script_.nowSeconds());
    const Frame got = picture.Pixels();
    const Frame want = reference_.Compose(machine_->display(), machine_->mouse(), NowMicros());
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    const auto w = static_cast<size_t>(want.width);
    const size_t n = w * static_cast<size_t>(want.height);
    // The host's own copy: the whole picture when the size changed, else only the rectangle.
    const Rect area = picture.changedArea();
    if (kept_w_ != got.width || kept_h_ != got.height) {
      kept_.assign(got.pixels, got.pixels + n);
      kept_w_ = got.width;
      kept_h_ = got.height;
    } else {
      const Rect in = area.Clipped(got.width, got.height);
      EXPECT_EQ(in, area) << "present " << presents << ": the rectangle runs off the picture";
      EXPECT_EQ(area.rows(), picture.changed()) << "present " << presents;
      for (int y = in.top; y <= in.bottom && !in.empty(); ++y) {
        const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(in.left);
        std::memcpy(kept_.data() + at, got.pixels + at,
                    static_cast<size_t>(in.right - in.left + 1) * sizeof(uint32_t));
      }
    }
    // In graphics the whole picture is also worked out the plain way: the visible page copied,
    // the pointer drawn over the copy, each index to its colour.
    size_t plain_differ = 0;
    if (machine_->display().mode() == DisplayMode::kGraphics) {
      std::vector<uint8_t> page(machine_->display().memory(), machine_->display().memory() + n);
      machine_->mouse().DrawPointer(page.data());
      for (size_t i = 0; i < n; ++i) plain_differ += want.pixels[i] != kPalette[page[i]] ? 1u : 0u;
    }
    size_t differ = 0, kept_differ = 0;
    for (size_t i = 0; i < n; ++i) {
      differ += got.pixels[i] != want.pixels[i] ? 1u : 0u;
      kept_differ += kept_[i] != want.pixels[i] ? 1u : 0u;
    }
    if (differ > 0 || kept_differ > 0 || plain_differ > 0) {
      ++bad_presents;
      ADD_FAILURE() << "present " << presents << " at " << script_.nowSeconds() << " s: " << differ
                    << " pixels of the picture and " << kept_differ
                    << " of the copy updated in its rectangle differ from the whole picture, "
                    << "which differs from the page with the pointer drawn over it in "
                    << plain_differ;
    }
  }

  int presents = 0;
  int bad_presents = 0;
  std::vector<RowBand> bands;
  std::vector<Rect> areas;
  std::vector<double> times;  // virtual seconds of each present

 private:
  HeadlessHost& script_;
  Machine* machine_ = nullptr;
  Presenter reference_;
  std::vector<uint32_t> kept_;
  int kept_w_ = 0, kept_h_ = 0;
};

constexpr double kTimeOfDay = 10 * 3600 + 17.25;
// The layout the scripted fractions lay out (as the carrying tests do).
constexpr int kLaidOut[7][2] = {{0, 0},     {464, 424}, {120, 240}, {120, 400},
                                {304, 224}, {304, 400}, {512, 288}};

// The fractions that lay the pieces out as kLaidOut, colours in order.
void QueueLayout(ScriptedRandom& fractions) {
  auto fraction = [](int v, int lo, int hi) { return (v - lo + 0.5) / (hi - lo + 1); };
  std::vector<double> f = {0.0};
  for (int i = 1; i <= 6; ++i) f.push_back((i - 0.5) / 6);
  for (size_t k = 6; k >= 1; --k) {
    f.push_back(fraction(kLaidOut[k][0], Pieces[k].xMin, Pieces[k].xMax));
    f.push_back(fraction(kLaidOut[k][1], Pieces[k].yMin, Pieces[k].yMax));
  }
  fractions.Queue(f);
}

// The blinking title for three seconds, then a whole board carried along winding paths over
// the board, the holes and the other pieces, the face, and the next board; stops 2 s later.
void ScriptWholeBoard(HeadlessHost& host) {
  double t = 3;
  host.At(t).Move(600, 176);
  for (int k = 6; k >= 1; --k) {
    t += 0.5;
    host.At(t).Move(kLaidOut[k][0], kLaidOut[k][1]);
    host.At(t += 0.25).Click();
    for (int step = 0; step < 12; ++step) {
      const double a = step * 0.5;
      host.At(t += 0.05).Move(320 + static_cast<int>(200 * std::cos(a)),
                              240 + static_cast<int>(150 * std::sin(a)));
    }
    host.At(t += 0.1).Move(Pieces[k].hx, 83);
    host.At(t += 0.25).Click();
  }
  host.At(t += 2).Move(320, 250);  // into the face: the next game
  host.At(t += 1).Move(100, 100);
  host.StopAt(t + 2);
}

class PresenterTest : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    checking_ = std::make_unique<CheckingHost>(host());
    machine_ = std::make_unique<Machine>(*checking_);
    machine_->UseRandomSource(&fractions());
    checking_->Watch(machine_.get());
    InstallMachine(machine_.get());
    host().SetTimeOfDay(kTimeOfDay);
  }
  void TearDown() override {
    InstallMachine(nullptr);
    machine_.reset();
    checking_.reset();
    GameRig::TearDown();
  }
  void DesignLayout() { QueueLayout(fractions()); }
  Display& display() { return machine_->display(); }

  std::unique_ptr<CheckingHost> checking_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(PresenterTest, EveryPictureOfAWholeGameIsTheWholePictureComposedAfresh) {
  DesignLayout();
  ScriptWholeBoard(host());
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  EXPECT_EQ(Placed, 0) << "the next game is on the board";
  EXPECT_GT(checking_->presents, 60);
  EXPECT_EQ(checking_->bad_presents, 0);
}

TEST_F(PresenterTest, APointerMoveOnTheBoardShowsOnlyThePointersPixels) {
  DesignLayout();
  host().At(3).Move(600, 176);
  host().At(4).Move(20, 300);
  host().At(5).Move(21, 301);
  host().StopAt(6);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_GE(checking_->bands.size(), 2u);
  // The last present: the cross (16x16 from 7 left of and above the hot spot) from (20, 300) to
  // (21, 301).
  EXPECT_EQ(checking_->bands.back(), (RowBand{293, 309}));
  EXPECT_EQ(checking_->areas.back(), (Rect{13, 293, 29, 309}));
  EXPECT_EQ(checking_->times.back(), 5.0);
  EXPECT_EQ(checking_->bad_presents, 0);
}

// Random drawing and pointer sequences straight on the machine, presented after each step:
// every service, text in graphics, direct writes with their touched rectangle, the block
// store, the pointer shown, hidden, moved and reshaped, at and beyond the page's edges. Three
// rounds of 400 steps, a switch to the text mode between the first two.
void RandomDrawingAndPointerSteps(Machine& machine, std::mt19937& rng) {
  auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Display& d = machine.display();
  MouseDriver& mouse = machine.mouse();
  RegisterRecord in, out;
  auto driver = [&](int16_t function) {
    in.ax = function;
    SoftwareInterrupt(MouseInterrupt, in, out);
  };
  for (int round = 0; round < 3; ++round) {
    if (round == 1) d.EnterTextMode();  // a mode switch in between: the whole picture
    d.EnterGraphicsMode();
    driver(MouseReset);
    driver(MouseShow);
    for (int step = 0; step < 400; ++step) {
      const int x1 = any(-40, 680), y1 = any(-40, 520), x2 = any(-40, 680), y2 = any(-40, 520);
      const int colour = any(0, 15);
      switch (any(0, 11)) {
        case 0:
          d.DrawLine(x1, y1, x2, y2, colour);
          break;
        case 1:
          d.DrawBox(x1, y1, x1 + any(0, 60), y1 + any(0, 60), colour);
          break;
        case 2:
          d.FillBox(x1, y1, x1 + any(0, 40), y1 + any(0, 40), colour);
          break;
        case 3:
          d.DrawCircle(x1, y1, any(0, 50), colour);
          break;
        case 4:
          d.DrawArc(x1, y1, any(1, 50), colour, 0.5f, 2.5f);
          break;
        case 5:
          d.FillRegion(any(0, 639), any(0, 479), colour, any(0, 15));
          break;
        case 6:
          d.PlaceCursor(any(1, 30), any(1, 80));
          d.SetTextColour(colour);
          d.WriteLine("Zq");
          break;
        case 7: {
          const int x = any(0, 639), y = any(0, 479);
          d.memory()[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(colour);
          d.touch(x, y, x, y);
          break;
        }
        case 8: {
          const int x = any(0, 560), y = any(0, 440), groups = any(1, 8), rows = any(1, 30);
          SavePiece(any(0, 560), any(0, 440), groups, groups * rows);
          DrawPiece(x, y, groups, groups * rows);
          break;
        }
        case 9:
          driver(any(0, 4) == 0 ? MouseHide : MouseShow);
          break;
        default:
          mouse.HostMoved(x1, y1);
          break;
      }
      machine.PresentIfChanged();
    }
  }
}

TEST_F(PresenterTest, RandomDrawingAndPointerStepsComposeTheWholePictureInTheirRectangles) {
  std::mt19937 rng(2027);
  RandomDrawingAndPointerSteps(*machine_, rng);
  EXPECT_GT(checking_->presents, 1000);
  EXPECT_EQ(checking_->bad_presents, 0);
}

TEST_F(PresenterTest, MotionOfAHiddenPointerPresentsNothing) {
  DesignLayout();
  host().At(3).Move(600, 176);
  host().At(4).Move(kLaidOut[1][0], kLaidOut[1][1]);
  host().At(4.25).Click();  // piece 1 carried: the pointer is hidden
  // Forty moves within the carried piece's 8 x 8 cell: nothing on the screen changes.
  for (int i = 0; i < 40; ++i)
    host().At(5 + 0.01 * i).Move(kLaidOut[1][0] + i % 8, kLaidOut[1][1] + (i / 8) % 8);
  host().StopAt(7);
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  ASSERT_FALSE(checking_->times.empty());
  EXPECT_EQ(checking_->times.back(), 4.25) << "the pick-up is the last picture";
  EXPECT_EQ(PieceX[1], 1000) << "piece 1 is being carried";
  EXPECT_EQ(machine_->mouse().x(), kLaidOut[1][0] + 7) << "the motion itself was taken";
}

// Holds every picture presented (Picture::Hold) and composes none. At every stride-th present,
// before holding the new picture, it reads the one held at the present before (after all the
// program drew since, and after stride - 1 holds not read at all): whole rows and spans, each
// compared with that picture as a presenter of its own composed it whole at its present.
class HoldingHost final : public ForwardingHost {
 public:
  HoldingHost(HeadlessHost& script, int stride) : ForwardingHost(script), stride_(stride) {}
  void Watch(Machine* machine) { machine_ = machine; }

  void Present(Picture& picture) override {
    ++presents;
    if (presents % stride_ == 0) Check(picture);
    const Frame size = picture.Hold();
    const Frame want = reference_.Compose(machine_->display(), machine_->mouse(), NowMicros());
    EXPECT_EQ(size.width, want.width) << "present " << presents;
    EXPECT_EQ(size.height, want.height) << "present " << presents;
    want_.assign(want.pixels,
                 want.pixels + static_cast<size_t>(want.width) * static_cast<size_t>(want.height));
    w_ = want.width;
    h_ = want.height;
    last_ = &picture;
    ForwardingHost::Present(picture);
  }
  // Reads the picture held last and counts a bad read when any pixel differs.
  void CheckLast() {
    if (last_ != nullptr) Check(*last_);
  }

  int presents = 0;
  int checks = 0;
  int bad_checks = 0;
  int one_colour = 0;  // spans said to be of one colour

 private:
  void Check(Picture& picture) {
    ++checks;
    std::vector<uint32_t> got(static_cast<size_t>(w_));
    const auto at = [&](int x, int y) {
      return want_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
    };
    size_t differ = 0;
    for (int y = 0; y < h_; ++y) {
      picture.HeldPixels(0, y, w_, got.data());
      for (int x = 0; x < w_; ++x) differ += got[static_cast<size_t>(x)] != at(x, y) ? 1u : 0u;
      const int x = (y * 37 + presents) % w_, count = std::min(w_ - x, 1 + (y * 13) % 100);
      picture.HeldPixels(x, y, count, got.data());
      for (int i = 0; i < count; ++i)
        differ += got[static_cast<size_t>(i)] != at(x + i, y) ? 1u : 0u;
      // One colour said for spans of 64 from the left, and for the span above: only ever
      // the colour of every pixel of it.
      for (int left = 0; left < w_; left += 64)
        differ += WrongColour(picture, left, y, std::min(64, w_ - left));
      differ += WrongColour(picture, x, y, count);
    }
    if (differ > 0) {
      ++bad_checks;
      ADD_FAILURE() << "read before present " << presents << ": " << differ
                    << " pixels of the held picture differ from the picture presented";
    }
  }

  // 1 when the picture says the pixels are of one colour and they are not, or not of it.
  size_t WrongColour(Picture& picture, int x, int y, int count) {
    const int64_t one = picture.HeldColour(x, y, count);
    if (one >= 0) ++one_colour;
    for (int i = 0; i < count && one >= 0; ++i)
      if (at_(x + i, y) != static_cast<uint32_t>(one)) return 1;
    return 0;
  }
  uint32_t at_(int x, int y) const {
    return want_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
  }

  int stride_;
  Machine* machine_ = nullptr;
  Picture* last_ = nullptr;
  Presenter reference_;
  std::vector<uint32_t> want_;
  int w_ = 0, h_ = 0;
};

class HeldPictureTest : public GameRig, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    holding_ = std::make_unique<HoldingHost>(host(), GetParam());
    machine_ = std::make_unique<Machine>(*holding_);
    machine_->UseRandomSource(&fractions());
    holding_->Watch(machine_.get());
    InstallMachine(machine_.get());
    host().SetTimeOfDay(kTimeOfDay);
  }
  void TearDown() override {
    InstallMachine(nullptr);
    machine_.reset();
    holding_.reset();
    GameRig::TearDown();
  }

  std::unique_ptr<HoldingHost> holding_;
  std::unique_ptr<Machine> machine_;
};

TEST_P(HeldPictureTest, AHeldPictureReadLaterIsThePicturePresentedInAWholeGame) {
  QueueLayout(fractions());
  ScriptWholeBoard(host());
  EXPECT_EQ(Run(), Ended::kScriptEnded);
  holding_->CheckLast();
  EXPECT_GT(holding_->presents, 60);
  EXPECT_GT(holding_->checks, 1);
  EXPECT_GT(holding_->one_colour, 0);
  EXPECT_EQ(holding_->bad_checks, 0);
}

TEST_P(HeldPictureTest, AHeldPictureReadLaterIsThePicturePresentedAfterRandomSteps) {
  std::mt19937 rng(2029);
  RandomDrawingAndPointerSteps(*machine_, rng);
  holding_->CheckLast();
  EXPECT_GT(holding_->checks, 10);
  EXPECT_EQ(holding_->bad_checks, 0);
}

// The text screen: lines of random text in random colours (blinking ones among them) at
// random places, the screen cleared now and then, time passing in between (the blink's
// phase), presented after each step.
TEST_P(HeldPictureTest, AHeldTextScreenReadLaterIsTheScreenPresented) {
  std::mt19937 rng(31);
  auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Display& d = machine_->display();
  d.EnterTextMode();
  for (int step = 0; step < 600; ++step) {
    if (any(0, 30) == 0) {
      d.ClearScreen();
    } else {
      std::string text(static_cast<size_t>(any(1, 12)), ' ');
      for (char& c : text) c = static_cast<char>(any(32, 254));
      d.PlaceCursor(any(1, 25), any(1, 40));
      d.SetTextColour(any(0, 31));
      d.WriteLine(text);
    }
    host().Advance(any(0, 3) * 0.1);
    machine_->PresentIfChanged();
  }
  holding_->CheckLast();
  EXPECT_GT(holding_->checks, 10);
  EXPECT_EQ(holding_->bad_checks, 0);
}

// Read at every present, after four unread ones, after forty.
INSTANTIATE_TEST_SUITE_P(Strides, HeldPictureTest, ::testing::Values(1, 5, 40));

}  // namespace
}  // namespace zp::test
