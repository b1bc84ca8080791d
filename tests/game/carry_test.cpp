// Carrying a piece on the headless host: pick-up, the carried picture, drops, Esc and timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/pieces.h"
#include "platform/display.h"
#include "platform/services.h"
#include "shared/pointer.h"
#include "support/game_rig.h"

namespace zp::test {
namespace {

struct Rect {
  int x1, y1, x2, y2;  // both corners included
};

// The visible page: 640 x 480 palette indices, row by row, without the pointer.
using Page = std::vector<uint8_t>;

uint8_t PixelOf(const Page& page, int x, int y) {
  return page[static_cast<size_t>(y * kScreenWidth + x)];
}
void SetPixel(Page& page, int x, int y, uint8_t c) {
  page[static_cast<size_t>(y * kScreenWidth + x)] = c;
}

// Pointer positions here are never negative, so the remainder rounds down.
Point Rounded(Point p) { return {p.x - p.x % 8, p.y - p.y % 8}; }

// Piece k's square at centre c: 2h columns, 2h + 1 rows.
Rect SquareAt(int k, Point c) {
  const int h = Pieces[k].h;
  return {c.x - h, c.y - h, c.x + h - 1, c.y + h};
}
Rect FrameOf(int k) {
  return {Pieces[k].frameX1, Pieces[k].frameY1, Pieces[k].frameX2, Pieces[k].frameY2};
}
bool OnOutline(const Rect& r, int x, int y) {
  return (x == r.x1 || x == r.x2) ? (y >= r.y1 && y <= r.y2)
                                  : (y == r.y1 || y == r.y2) && x >= r.x1 && x <= r.x2;
}
bool Inside(const Rect& r, int x, int y) {
  return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

void Fill(Page& page, const Rect& r, uint8_t c) {
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) SetPixel(page, x, y, c);
}
void Outline(Page& page, const Rect& r, uint8_t c) {
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x)
      if (OnOutline(r, x, y)) SetPixel(page, x, y, c);
}

// The page while piece k, lifted from `from` on the page `before`, is drawn at `drawn`: its old
// square black, and over it the old square with a white outline, moved to the drawn place.
Page Carrying(const Page& before, int k, Point from, Point drawn) {
  const Rect src = SquareAt(k, from), dst = SquareAt(k, drawn);
  Page page = before;
  Fill(page, src, 0);
  for (int y = src.y1; y <= src.y2; ++y)
    for (int x = src.x1; x <= src.x2; ++x)
      SetPixel(page, dst.x1 + (x - src.x1), dst.y1 + (y - src.y1),
               OnOutline(src, x, y) ? 15 : PixelOf(before, x, y));
  return page;
}

// The page after piece k, lifted from `from` on `before`, went into its hole: its old square
// black, the hole (the black inside the frame) in the piece colour, the frame in the board colour.
Page Dropped(const Page& before, int k, Point from, uint8_t piece_colour, uint8_t board_colour) {
  Page page = before;
  Fill(page, SquareAt(k, from), 0);
  const Rect f = FrameOf(k);
  for (int y = f.y1; y <= f.y2; ++y)
    for (int x = f.x1; x <= f.x2; ++x)
      if (PixelOf(before, x, y) == 0) SetPixel(page, x, y, piece_colour);
  Outline(page, f, board_colour);
  return page;
}

// Pixel-for-pixel comparison of the rows from_row..479.
::testing::AssertionResult SamePage(const Page& got, const Page& want, int from_row = 0) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "no page";
  int bad = 0;
  std::ostringstream first;
  for (int y = from_row; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (PixelOf(got, x, y) != PixelOf(want, x, y) && bad++ < 5)
        first << " (" << x << "," << y << ") is " << int{PixelOf(got, x, y)} << " not "
              << int{PixelOf(want, x, y)} << ";";
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ:" << first.str();
}

// Text written in the graphics mode at row `row` (1..30) from column 1: whole 8x16 cells,
// glyph pixels white, the rest black.
bool ShowsText(const Page& page, int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = Glyph(static_cast<uint8_t>(text[i]));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t want = ((glyph[y] >> (7 - x)) & 1) ? 15 : 0;
        if (PixelOf(page, static_cast<int>(8 * i) + x, 16 * (row - 1) + y) != want) return false;
      }
  }
  return true;
}

// What the program showed and held when it went idle at one moment.
struct Snapshot {
  bool taken = false;
  DisplayMode mode = DisplayMode::kNone;
  Page page;
  int pointerX = 0, pointerY = 0, minX = 0, maxX = 0, minY = 0, maxY = 0, visibility = 0;
  uint8_t launcherCode = 0;  // BIOS byte 0040:00F0, written by the quit
  int16_t pieceX[7] = {}, pieceY[7] = {};
  int16_t placed = 0, quitFlag = 0, mouseX = 0, mouseY = 0, boardColour = 0, pieceColour = 0;
  Point piece(int k) const { return {pieceX[k], pieceY[k]}; }
};

// Passes everything on to the scripted host; besides, records a snapshot when the program has
// gone idle at a requested virtual time, and can deliver one press at the first poll at which a
// condition holds (a press made at a moment no script time can name, such as during a drop).
class WatchingHost final : public ForwardingHost {
 public:
  explicit WatchingHost(HeadlessHost& script) : ForwardingHost(script), script_(script) {}
  void Watch(Machine* machine) { machine_ = machine; }

  // A snapshot at the first idle moment at or after `seconds` (best between scripted times).
  int SnapAt(double seconds) {
    const auto us = static_cast<uint64_t>(std::llround(seconds * 1e6));
    const int id = static_cast<int>(shots_.size());
    shots_.emplace_back();
    auto pos = std::upper_bound(pending_.begin() + static_cast<long>(next_), pending_.end(), us,
                                [](uint64_t t, const Pending& p) { return t < p.us; });
    pending_.insert(pos, Pending{us, id});
    return id;
  }
  const Snapshot& shot(int id) const { return shots_.at(static_cast<size_t>(id)); }
  bool allTaken() const { return next_ == pending_.size(); }

  // At the first poll at which `when` holds, these events in one delivery.
  void DeliverWhen(std::function<bool()> when, std::vector<InputEvent> events) {
    deliver_when_ = std::move(when);
    deliver_ = std::move(events);
  }
  // At the first poll at which `when` holds, a press of `button` (after a motion to `move_to`,
  // when given, in the same delivery).
  void PressWhen(int button, std::function<bool()> when, std::optional<Point> move_to = {}) {
    std::vector<InputEvent> events;
    if (move_to) events.push_back(InputEvent::Motion(*move_to));
    events.push_back(InputEvent::Button(button, true));
    events.push_back(InputEvent::Button(button, false));
    DeliverWhen(std::move(when), std::move(events));
  }
  // Polls since the program last waited.
  int pumpsSinceWait() const { return pumps_since_wait_; }
  bool pressDelivered() const { return delivered_; }

  bool Pump(InputSink& sink) override {
    ++pumps_since_wait_;
    bool delivered = false;
    if (deliver_when_ && deliver_when_()) {
      deliver_when_ = nullptr;
      for (const InputEvent& e : deliver_) Deliver(sink, e);
      delivered = delivered_ = true;
    }
    return script_.Pump(sink) || delivered;
  }
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override {
    pumps_since_wait_ = 0;
    if (next_ < pending_.size() && pending_[next_].us < until.earliest()) {
      Counting counting(sink);
      WaitDeadlines to_snapshot;
      to_snapshot.program_us = pending_[next_].us;
      script_.WaitFor(counting, to_snapshot);
      if (!counting.any && script_.NowMicros() >= pending_[next_].us) Take(pending_[next_++].id);
      return;
    }
    // While a snapshot is still to come, a wait for a picture change alone must not end the run.
    WaitDeadlines d = until;
    if (!allTaken()) d.program_us = d.earliest();
    script_.WaitFor(sink, d);
  }

 private:
  struct Pending {
    uint64_t us;
    int id;
  };
  struct Counting final : InputSink {
    explicit Counting(InputSink& s) : sink(s) {}
    void PointerMoved(int x, int y) override {
      any = true;
      sink.PointerMoved(x, y);
    }
    void ButtonChanged(int b, bool down) override {
      any = true;
      sink.ButtonChanged(b, down);
    }
    void KeyTyped(uint8_t a, uint8_t s) override {
      any = true;
      sink.KeyTyped(a, s);
    }
    InputSink& sink;
    bool any = false;
  };

  void Take(int id) {
    Snapshot& s = shots_[static_cast<size_t>(id)];
    Display& d = machine_->display();
    MouseDriver& m = machine_->mouse();
    s.taken = true;
    s.mode = d.mode();
    s.page.assign(d.memory(), d.memory() + kScreenWidth * kScreenHeight);
    s.pointerX = m.x();
    s.pointerY = m.y();
    s.minX = m.minX();
    s.maxX = m.maxX();
    s.minY = m.minY();
    s.maxY = m.maxY();
    s.visibility = m.visibility();
    s.launcherCode = machine_->bios().Peek(0x40, 0xF0);
    std::copy(PieceX, PieceX + 7, s.pieceX);
    std::copy(PieceY, PieceY + 7, s.pieceY);
    s.placed = Placed;
    s.quitFlag = QuitFlag;
    s.mouseX = MouseX;
    s.mouseY = MouseY;
    s.boardColour = BoardColour;
    s.pieceColour = PieceColour;
  }

  HeadlessHost& script_;
  Machine* machine_ = nullptr;
  std::vector<Snapshot> shots_;
  std::vector<Pending> pending_;
  size_t next_ = 0;
  std::function<bool()> deliver_when_;
  std::vector<InputEvent> deliver_;
  bool delivered_ = false;
  int pumps_since_wait_ = 0;
};

constexpr double kTimeOfDay = 10 * 3600 + 17.25;
constexpr Point kStartAt = {600, 176};  // the start movement at 1.5 s: black ground, no piece near
// The layout every scripted game gets (centres, multiples of 8, far enough apart): piece 1 low
// on the right, piece 2 left of the middle, the rest around them.
constexpr Point kLaidOut[7] = {{0, 0},     {464, 424}, {120, 240}, {120, 400},
                               {304, 224}, {304, 400}, {512, 288}};
// The colours of a shuffle that leaves 1..6 in order.
constexpr uint8_t kBoardColour = 1, kPieceColour = 2;

// Where to put the pointer to drop piece k: the drawn position (Hx rounded down, 80).
Point HoleAim(int k) { return {Pieces[k].hx, 83}; }

class CarryTest : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    if (HasFatalFailure()) return;
    Attach();
  }
  void TearDown() override {
    Detach();
    GameRig::TearDown();
  }

  // A fresh machine and program state for the next case of a table.
  void Restart() {
    Detach();
    rig_.reset();
    ResetProgramVariables();
    rig_ = std::make_unique<HeadlessRig>();
    Attach();
    exit_status_ = -1;
    board_ = -1;
  }

  Machine& machine() { return *machine_; }
  Display& display() { return machine_->display(); }
  MouseDriver& mouse() { return machine_->mouse(); }
  WatchingHost& watcher() { return *watcher_; }

  // Scripts the start of the game at 1.5 s with the designed layout and colours; the returned
  // snapshot shows the board as drawn, before anything is picked up.
  int StartDesignedGame() {
    board_ = Snap(1.75);
    auto fraction = [](int v, int lo, int hi) { return (v - lo + 0.5) / (hi - lo + 1); };
    std::vector<double> f = {0.0};                            // the title colour
    for (int i = 1; i <= 6; ++i) f.push_back((i - 0.5) / 6);  // each element swapped with itself
    for (int k = 6; k >= 1; --k) {
      f.push_back(fraction(kLaidOut[k].x, Pieces[k].xMin, Pieces[k].xMax));
      f.push_back(fraction(kLaidOut[k].y, Pieces[k].yMin, Pieces[k].yMax));
    }
    fractions().Queue(f);
    host().At(1.5).Move(kStartAt.x, kStartAt.y);
    return board_;
  }

  // Move to piece k's centre (plus an offset) at t, click at t + 0.25.
  void PickUp(double t, int k, Point offset = {0, 0}, int button = 0) {
    host().At(t).Move(kLaidOut[k].x + offset.x, kLaidOut[k].y + offset.y);
    host().At(t + 0.25).Click(button);
  }
  void MoveAt(double t, Point p) { host().At(t).Move(p.x, p.y); }
  void ClickAt(double t, int button = 0) { host().At(t).Click(button); }
  int Snap(double t) { return watcher().SnapAt(t); }
  const Snapshot& Shot(int id) { return watcher().shot(id); }

  // Runs the script, stopping at `stop` seconds at the latest; the run must end as expected,
  // every snapshot must have been taken and the game must have been laid out as designed.
  ::testing::AssertionResult RunUntil(double stop, Ended expected = Ended::kScriptEnded) {
    host().StopAt(stop);
    if (Run() != expected)
      return ::testing::AssertionFailure()
             << (expected == Ended::kScriptEnded ? "the program exited" : "no exit");
    if (!watcher().allTaken()) return ::testing::AssertionFailure() << "a snapshot was not reached";
    if (board_ >= 0) return LaidOutAsDesigned(Shot(board_));
    return ::testing::AssertionSuccess();
  }

  // The board as the designed layout draws it.
  static ::testing::AssertionResult LaidOutAsDesigned(const Snapshot& s) {
    if (s.mode != DisplayMode::kGraphics)
      return ::testing::AssertionFailure() << "not on the board";
    if (s.boardColour != kBoardColour || s.pieceColour != kPieceColour)
      return ::testing::AssertionFailure() << "colours " << s.boardColour << ", " << s.pieceColour;
    for (int k = 1; k <= 6; ++k)
      if (s.pieceX[k] != kLaidOut[k].x || s.pieceY[k] != kLaidOut[k].y)
        return ::testing::AssertionFailure()
               << "piece " << k << " at " << s.pieceX[k] << "," << s.pieceY[k];
    return ::testing::AssertionSuccess();
  }

  // Carried and confined to piece k's ranges, the pointer hidden.
  static void ExpectCarrying(const Snapshot& s, int k) {
    const int h = Pieces[k].h;
    EXPECT_EQ(s.pieceX[k], 1000);
    EXPECT_EQ(s.pieceY[k], 1000);
    EXPECT_LT(s.visibility, 0) << "the pointer is hidden while a piece is carried";
    EXPECT_EQ(s.minX, h);
    EXPECT_EQ(s.maxX, 647 - h);
    EXPECT_EQ(s.minY, h);
    EXPECT_EQ(s.maxY, 479 - h);
  }
  static void ExpectFreeAndShown(const Snapshot& s) {
    EXPECT_EQ(s.visibility, 0) << "the pointer is shown";
    EXPECT_EQ(s.minX, 0);
    EXPECT_EQ(s.maxX, 639);
    EXPECT_EQ(s.minY, 0);
    EXPECT_EQ(s.maxY, 479);
  }

 private:
  void Attach() {
    watcher_ = std::make_unique<WatchingHost>(GameRig::host());
    machine_ = std::make_unique<Machine>(*watcher_);
    machine_->UseRandomSource(&fractions());
    watcher_->Watch(machine_.get());
    InstallMachine(machine_.get());
    host().SetTimeOfDay(kTimeOfDay);
  }
  void Detach() {
    InstallMachine(nullptr);
    machine_.reset();
    watcher_.reset();
  }

  std::unique_ptr<WatchingHost> watcher_;
  std::unique_ptr<Machine> machine_;
  int board_ = -1;  // the snapshot of the designed board, once scripted
};

TEST_F(CarryTest, PickUpToleranceOfTheSmallestPieceIsItsRadius) {
  // Offsets of the click from piece 1's centre; within tolerance exactly when dx² + dy² <= 240.
  struct Case {
    Point offset;
    bool picked;
  };
  const Case cases[] = {{{15, 0}, true},    {{16, 0}, false},  {{12, 10}, false},
                        {{0, -15}, true},   {{-12, -9}, true}, {{11, 11}, false},
                        {{-11, -10}, true}, {{-16, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "click at (" << c.offset.x << "," << c.offset.y << ") from the centre");
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, 1, c.offset);
    const int after = Snap(2.5);
    ASSERT_TRUE(RunUntil(3));
    const Snapshot& s = Shot(after);
    if (c.picked) {
      ExpectCarrying(s, 1);
    } else {
      EXPECT_EQ(s.pieceX[1], kLaidOut[1].x);
      ExpectFreeAndShown(s);
      EXPECT_TRUE(SamePage(s.page, Shot(before).page));
    }
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(s.pieceX[k], kLaidOut[k].x) << "piece " << k << " stays";
  }
}

TEST_F(CarryTest, ClickThatHitsNoPieceChangesNothing) {
  struct Case {
    const char* what;
    Point at;
    bool drop_piece_one_first;
  };
  const Case cases[] = {
      {"black ground", {560, 200}, false},      {"the board", {342, 80}, false},
      {"the board's outline", {0, 159}, false}, {"an empty hole", {183, 80}, false},
      {"a dotted frame", {10, 80}, false},      {"a filled hole", {34, 80}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    StartDesignedGame();
    if (c.drop_piece_one_first) {
      PickUp(2, 1);
      MoveAt(3, HoleAim(1));
      ClickAt(4);
    }
    MoveAt(5, c.at);
    const int before = Snap(5.5);
    ClickAt(6);
    const int after = Snap(6.5);
    ASSERT_TRUE(RunUntil(7));
    const Snapshot &b = Shot(before), &a = Shot(after);
    EXPECT_EQ(b.placed, c.drop_piece_one_first ? 1 : 0);
    EXPECT_TRUE(SamePage(a.page, b.page));
    EXPECT_EQ(a.placed, b.placed);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(a.pieceX[k], b.pieceX[k]) << "piece " << k;
    ExpectFreeAndShown(a);
    EXPECT_EQ(a.pointerX, c.at.x);
  }
}

TEST_F(CarryTest, PickUpBlanksTheSquareAndCentresThePictureOnTheRoundedPointer) {
  const Point offsets[] = {{0, 0}, {7, 7}, {-5, -7}, {15, 0}, {-1, 6}};
  for (const Point& o : offsets) {
    SCOPED_TRACE(::testing::Message() << "click at (" << o.x << "," << o.y << ") from the centre");
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, 1, o);
    const int after = Snap(2.5);
    ASSERT_TRUE(RunUntil(3));
    const Point home = kLaidOut[1];
    const Point drawn = Rounded({home.x + o.x, home.y + o.y});
    const Snapshot& s = Shot(after);
    ExpectCarrying(s, 1);
    EXPECT_EQ(s.mouseX, drawn.x) << "stored back rounded";
    EXPECT_EQ(s.mouseY, drawn.y);
    EXPECT_TRUE(SamePage(s.page, Carrying(Shot(before).page, 1, home, drawn)));
    // What the moved picture does not cover of the old square is black.
    const Rect old_square = SquareAt(1, home), new_square = SquareAt(1, drawn);
    int not_black = 0;
    for (int y = old_square.y1; y <= old_square.y2; ++y)
      for (int x = old_square.x1; x <= old_square.x2; ++x)
        if (!Inside(new_square, x, y) && PixelOf(s.page, x, y) != 0) ++not_black;
    EXPECT_EQ(not_black, 0);
  }
}

TEST_F(CarryTest, CarriedPictureRestoresWhatLayUnderItPixelForPixel) {
  // Over piece 6, over piece 4, onto the board over hole 3 and its frame, into the board's
  // corner, over piece 2, back home and away onto black ground.
  const Point path[] = {{515, 290}, {299, 237}, {181, 84}, {30, 29},
                        {128, 248}, {464, 424}, {603, 207}};
  const int before = StartDesignedGame();
  PickUp(2, 1);
  std::vector<int> shots;
  double t = 3;
  for (const Point& p : path) {
    MoveAt(t, p);
    shots.push_back(Snap(t + 0.5));
    t += 1;
  }
  ASSERT_TRUE(RunUntil(t));
  const Page& board = Shot(before).page;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Point drawn = Rounded(path[i]);
    SCOPED_TRACE(::testing::Message() << "picture at (" << drawn.x << "," << drawn.y << ")");
    const Snapshot& s = Shot(shots[i]);
    ExpectCarrying(s, 1);
    EXPECT_TRUE(SamePage(s.page, Carrying(board, 1, kLaidOut[1], drawn)));
  }
}

TEST_F(CarryTest, MovingWithinOneCellNeitherMovesThePictureNorArmsTheTimer) {
  // Piece 1 is picked up at 2.25 s (the timer armed then) with the pointer on its centre, a
  // multiple of 8; at 30 s the pointer moves within that 8 x 8 cell, or into the next one.
  struct Case {
    const char* what;
    Point to;
    bool moves;
  };
  const Case cases[] = {{"within the cell", {464 + 7, 424 + 7}, false},
                        {"to another pixel of the cell", {464 + 3, 424}, false},
                        {"into the next cell", {464 + 8, 424}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, 1);
    const int picked = Snap(2.5);
    MoveAt(10, {464 + 5, 424 + 6});
    MoveAt(30, c.to);
    const int moved = Snap(30.5);
    const int early = Snap(62.0);  // the count armed at 2.25 s runs out at about 62.2 s
    const int late = Snap(64.0);
    const int later = Snap(91.0);  // armed afresh at 30 s, it runs out at about 90 s
    ASSERT_TRUE(RunUntil(92));
    if (c.moves) {
      EXPECT_TRUE(
          SamePage(Shot(moved).page, Carrying(Shot(before).page, 1, kLaidOut[1], Rounded(c.to))));
    } else {
      EXPECT_TRUE(SamePage(Shot(moved).page, Shot(picked).page)) << "the picture did not move";
    }
    EXPECT_EQ(Shot(early).mode, DisplayMode::kGraphics);
    ExpectCarrying(Shot(early), 1);
    EXPECT_EQ(Shot(late).mode, c.moves ? DisplayMode::kGraphics : DisplayMode::kText)
        << "only a change of the rounded position arms the timer afresh";
    EXPECT_EQ(Shot(later).mode, DisplayMode::kText);
  }
}

TEST_F(CarryTest, PointerRangesKeepTheSquareOnTheScreenAndAboveRow473) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "piece " << k);
    const int h = Pieces[k].h;
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, k);
    MoveAt(3, {-5000, -5000});
    const int top_left = Snap(3.5);
    MoveAt(4, {5000, 5000});
    const int bottom_right = Snap(4.5);
    ASSERT_TRUE(RunUntil(5));
    const Page& board = Shot(before).page;

    const Snapshot& tl = Shot(top_left);
    ExpectCarrying(tl, k);
    EXPECT_EQ(tl.pointerX, h);
    EXPECT_EQ(tl.pointerY, h);
    EXPECT_TRUE(SamePage(tl.page, Carrying(board, k, kLaidOut[k], {h, h})));
    EXPECT_EQ(PixelOf(tl.page, 0, 0), 15) << "the square's corner is the screen's";

    const Snapshot& br = Shot(bottom_right);
    EXPECT_EQ(br.pointerX, 647 - h);
    EXPECT_EQ(br.pointerY, 479 - h);
    EXPECT_TRUE(SamePage(br.page, Carrying(board, k, kLaidOut[k], {640 - h, 472 - h})));
    for (int y = 472 - 2 * h; y <= 472; ++y)
      EXPECT_EQ(PixelOf(br.page, 639, y), 15) << "column 639, row " << y;
    for (int x = 640 - 2 * h; x <= 639; ++x) {
      EXPECT_EQ(PixelOf(br.page, x, 472), 15) << "row 472, column " << x;
      EXPECT_EQ(PixelOf(br.page, x, 473), PixelOf(board, x, 473)) << "row 473, column " << x;
    }
  }
}

TEST_F(CarryTest, PieceOneDropsFromExactlyTenDrawnPositions) {
  // Worked out by hand from the hole centre (34, 80) and dx² + dy² <= 240.
  const std::vector<Point> drops = {{24, 72}, {24, 80}, {24, 88}, {32, 72}, {32, 80},
                                    {32, 88}, {40, 72}, {40, 80}, {40, 88}, {48, 80}};
  auto drops_here = [&](Point d) {
    return std::any_of(drops.begin(), drops.end(),
                       [&](Point p) { return p.x == d.x && p.y == d.y; });
  };
  // Every drawn position near hole 1 (the pointer's least x is 24), and two over other holes.
  // The pointer sits at (Xd + 4, Yd + 7): the drop test is made at the drawn position.
  std::vector<Point> misses;
  for (int yd = 24; yd <= 136; yd += 8)
    for (int xd = 24; xd <= 88; xd += 8)
      if (!drops_here({xd, yd})) misses.push_back({xd, yd});
  misses.push_back({96, 80});   // over hole 2
  misses.push_back({176, 80});  // over hole 3
  ASSERT_EQ(misses.size() + drops.size(), 9u * 15u + 2u) << "every listed drop lies in the grid";

  {
    SCOPED_TRACE("clicks at every other position leave it carried");
    const int before = StartDesignedGame();
    PickUp(2, 1);
    std::vector<int> shots;
    double t = 3;
    for (const Point& d : misses) {
      MoveAt(t, {d.x + 4, d.y + 7});
      ClickAt(t + 0.25, static_cast<int>(shots.size() % 2));
      shots.push_back(Snap(t + 0.5));
      t += 1;
    }
    MoveAt(t, {36, 87});  // and the piece can still be dropped afterwards
    ClickAt(t + 0.25);
    const int dropped = Snap(t + 0.5);
    ASSERT_TRUE(RunUntil(t + 1));
    for (size_t i = 0; i < misses.size(); ++i) {
      const Snapshot& s = Shot(shots[i]);
      EXPECT_EQ(s.placed, 0) << "dropped from (" << misses[i].x << "," << misses[i].y << ")";
      if (s.placed != 0) break;
      EXPECT_TRUE(SamePage(s.page, Carrying(Shot(before).page, 1, kLaidOut[1], misses[i])))
          << "at (" << misses[i].x << "," << misses[i].y << ")";
    }
    EXPECT_EQ(Shot(dropped).placed, 1);
  }
  for (const Point& d : drops) {
    SCOPED_TRACE(::testing::Message() << "drop from (" << d.x << "," << d.y << ")");
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, 1);
    MoveAt(3, {d.x + 4, d.y + 7});
    const int over = Snap(3.5);
    ClickAt(4);
    const int after = Snap(4.5);
    ASSERT_TRUE(RunUntil(5));
    EXPECT_TRUE(SamePage(Shot(over).page, Carrying(Shot(before).page, 1, kLaidOut[1], d)));
    EXPECT_EQ(Shot(after).placed, 1);
    EXPECT_TRUE(SamePage(Shot(after).page,
                         Dropped(Shot(before).page, 1, kLaidOut[1], kPieceColour, kBoardColour)));
  }
}

TEST_F(CarryTest, DropFillsTheHoleExactlyAndCoversItsFrame) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "piece " << k);
    const PieceInfo& p = Pieces[k];
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, k);
    MoveAt(3, HoleAim(k));
    ClickAt(4);
    const int after = Snap(4.5);
    ASSERT_TRUE(RunUntil(5));
    const Snapshot& b = Shot(before);
    const Snapshot& a = Shot(after);

    EXPECT_TRUE(SamePage(a.page, Dropped(b.page, k, kLaidOut[k], kPieceColour, kBoardColour)));
    // Whatever lies well inside the hole's circle is the piece colour; the circle stays white.
    int inside = 0, wrong = 0;
    const int r = static_cast<int>(p.r);
    for (int y = HoleY - r; y <= HoleY + r; ++y)
      for (int x = p.hx - r; x <= p.hx + r; ++x)
        if ((x - p.hx) * (x - p.hx) + (y - HoleY) * (y - HoleY) < (r - 1) * (r - 1)) {
          ++inside;
          if (PixelOf(a.page, x, y) != kPieceColour) ++wrong;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(PixelOf(a.page, p.hx + r, HoleY), 15);
    const Rect f = FrameOf(k);
    int frame_not_board = 0;
    for (int y = f.y1; y <= f.y2; ++y)
      for (int x = f.x1; x <= f.x2; ++x)
        if (OnOutline(f, x, y) && PixelOf(a.page, x, y) != kBoardColour) ++frame_not_board;
    EXPECT_EQ(frame_not_board, 0) << "the dotted frame vanished into the board";

    EXPECT_EQ(a.placed, 1);
    EXPECT_EQ(a.pieceX[k], 1000) << "a placed piece is never picked up again";
    ExpectFreeAndShown(a);
    EXPECT_EQ(a.mouseX, HoleAim(k).x) << "the position read in the poll that saw the click";
    EXPECT_EQ(a.mouseY, HoleAim(k).y);
  }
}

TEST_F(CarryTest, EitherButtonPicksUpAndDrops) {
  const int buttons[][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(::testing::Message() << "pick up with " << b[0] << ", drop with " << b[1]);
    Restart();
    StartDesignedGame();
    PickUp(2, 3, {0, 0}, b[0]);
    const int carried = Snap(2.5);
    MoveAt(3, HoleAim(3));
    ClickAt(4, b[1]);
    const int dropped = Snap(4.5);
    ASSERT_TRUE(RunUntil(5));
    ExpectCarrying(Shot(carried), 3);
    EXPECT_EQ(Shot(dropped).placed, 1);
    ExpectFreeAndShown(Shot(dropped));
  }
}

// A move and a click that reach the program together, as one `xdotool mousemove X Y click 1`
// gives them: the program must see the move before the press, at pick-up and at the drop.
TEST_F(CarryTest, MoveAndClickArrivingTogetherPickUpAndDrop) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "piece " << k);
    Restart();
    StartDesignedGame();
    host().At(2).Move(kLaidOut[k].x, kLaidOut[k].y).Click(0);
    const int carried = Snap(2.5);
    host().At(3).Move(HoleAim(k).x, HoleAim(k).y).Click(0);
    const int dropped = Snap(3.5);
    ASSERT_TRUE(RunUntil(4));
    ExpectCarrying(Shot(carried), k);
    EXPECT_EQ(Shot(dropped).placed, 1) << "dropped into its hole";
    ExpectFreeAndShown(Shot(dropped));
  }
}

// Named bursts: input that comes in one delivery does what the same input spread out does. Each
// case is played twice, the burst's events at one moment and 0.1 s apart, and the two must end
// in the same state; each also says what that state is.
TEST_F(CarryTest, BurstsDoWhatTheSameInputSpreadOutDoes) {
  struct Step {
    bool click;  // else a move to `at`
    Point at;
  };
  const auto move = [](Point p) { return Step{false, p}; };
  const Step click{true, {}};
  const Point piece2 = kLaidOut[2], piece6 = kLaidOut[6], hole1 = HoleAim(1);
  struct Case {
    const char* what;
    bool carry_piece_1_to_its_hole;  // first: piece 1 picked up at 2 s, over its hole at 3 s
    std::vector<Step> before;        // at 5 s, one step a second
    double burst_at;
    std::vector<Step> burst;
    int placed;          // then
    int carried;         // the piece carried then, 0 for none
    bool hole_1_filled;  // the hole shows piece 1
  };
  const Case cases[] = {
      {"after a drop, a click on piece 2 with a move away picks piece 2 up",
       true,
       {click, move(piece2)},
       7,
       {click, move({piece2.x + 40, piece2.y + 40})},
       1,
       2,
       true},
      {"the drop click with a move onto piece 6 does not pick piece 6 up",
       true,
       {},
       4,
       {click, move(piece6)},
       1,
       0,
       true},
      {"click, move over its hole, click: piece 1 picked up and dropped",
       false,
       {move(kLaidOut[1])},
       6,
       {click, move(hole1), click},
       1,
       0,
       true},
      {"move onto piece 1, click, move over its hole, click: picked up and dropped",
       false,
       {},
       6,
       {move(kLaidOut[1]), click, move(hole1), click},
       1,
       0,
       true},
      {"the drop click and a second press: the second picks nothing up",
       true,
       {},
       4,
       {click, click},
       1,
       0,
       true},
      {"the drop click, a small move and a second press: the same",
       true,
       {},
       4,
       {click, move({hole1.x + 3, hole1.y + 2}), click},
       1,
       0,
       true},
      {"a move onto piece 6 and its click with the drop: the drop, then piece 6 carried",
       true,
       {},
       4,
       {click, move(piece6), click},
       1,
       6,
       true},
  };
  // Played spread out (0.1 s apart), then as a burst at one moment (from the script), then as a
  // burst delivered at each of the four polls of the board or carrying wait's pass.
  constexpr int kSpread = 0, kScripted = 1, kRuns = 2 + kMaxPollsPerWaitPass;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot ends[kRuns];
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(run == kSpread     ? "spread out"
                   : run == kScripted ? "a burst"
                                      : "a burst at a later poll");
      Restart();
      StartDesignedGame();
      if (c.carry_piece_1_to_its_hole) {
        PickUp(2, 1);
        MoveAt(3, hole1);
      }
      double t = 5;
      for (const Step& s : c.before) {
        if (s.click)
          ClickAt(t);
        else
          MoveAt(t, s.at);
        t += 1;
      }
      if (run <= kScripted) {
        double at = c.burst_at;
        for (const Step& s : c.burst) {
          if (s.click)
            ClickAt(at);
          else
            MoveAt(at, s.at);
          if (run == kSpread) at += 0.1;
        }
      } else {
        std::vector<InputEvent> events;
        for (const Step& s : c.burst) {
          if (s.click) {
            events.push_back(InputEvent::Button(0, true));
            events.push_back(InputEvent::Button(0, false));
          } else {
            events.push_back(InputEvent::Motion(s.at));
          }
        }
        Snap(c.burst_at);  // the program wakes then
        const uint64_t at_us = static_cast<uint64_t>(c.burst_at * 1e6);
        const int poll = run - kScripted;
        watcher().DeliverWhen(
            [this, at_us, poll] {
              return host().NowMicros() >= at_us && watcher().pumpsSinceWait() == poll;
            },
            std::move(events));
      }
      const int end = Snap(c.burst_at + 1);
      ASSERT_TRUE(RunUntil(c.burst_at + 1.5));
      if (run > kScripted) {
        EXPECT_TRUE(watcher().pressDelivered());
      }
      ends[run] = Shot(end);
    }
    for (int run = kScripted; run < kRuns; ++run) {
      SCOPED_TRACE(run == kScripted ? "a burst" : "a burst at a later poll");
      const Snapshot& s = ends[run];
      EXPECT_EQ(s.placed, c.placed);
      for (int k = 1; k <= 6; ++k) {
        const bool lifted = k == c.carried || (k == 1 && c.hole_1_filled);
        EXPECT_EQ(s.pieceX[k] == 1000, lifted) << "piece " << k;
      }
      if (c.carried != 0)
        ExpectCarrying(s, c.carried);
      else
        ExpectFreeAndShown(s);
      EXPECT_EQ(PixelOf(s.page, Pieces[1].hx, HoleY) == kPieceColour, c.hole_1_filled);
      // Spread out, the same.
      const Snapshot& r = ends[kSpread];
      EXPECT_TRUE(SamePage(s.page, r.page));
      EXPECT_EQ(s.placed, r.placed);
      EXPECT_EQ(s.quitFlag, r.quitFlag);
      for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(s.pieceX[k], r.pieceX[k]) << "piece " << k;
        EXPECT_EQ(s.pieceY[k], r.pieceY[k]) << "piece " << k;
      }
      EXPECT_EQ(s.pointerX, r.pointerX);
      EXPECT_EQ(s.pointerY, r.pointerY);
      EXPECT_EQ(s.visibility, r.visibility);
      EXPECT_EQ(s.minX, r.minX);
      EXPECT_EQ(s.mouseX, r.mouseX);
      EXPECT_EQ(s.mouseY, r.mouseY);
    }
  }
}

// Driven directly: the board drawn by hand, CarryPiece called on its own, then the board wait's
// reads. A press arrives at a poll no script time can name: while the drop is drawn (the dotted
// frame of hole 1 has gone from the screen, Placed not yet counted) or right after the carry
// returned, alone or after a small motion in the same delivery. The press reaches the program
// as it would a moment later: the board wait reads it over the filled hole and picks nothing
// up, and the motion before it changes nothing of that.
TEST_F(CarryTest, PressMadeWhileTheDropIsDrawnPicksNothingUp) {
  const Rect frame = FrameOf(1);
  auto frame_gone = [this, frame] {
    for (int y = frame.y1; y <= frame.y2; ++y)
      if (display().pixel(frame.x2, y) == 15) return false;
    return true;
  };
  struct Case {
    const char* when;
    int button;
    bool during_drop;
    std::optional<Point> move_first;
  };
  const Case cases[] = {
      {"left, while the drop is drawn", 0, true, {}},
      {"right, while the drop is drawn", 1, true, {}},
      {"left, after a motion, while the drop is drawn", 0, true, Point{60, 90}},
      {"right, after a motion, while the drop is drawn", 1, true, Point{60, 90}},
      {"left, after the carry returned", 0, false, {}},
      {"right, after a motion, after the carry returned", 1, false, Point{60, 90}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    Restart();
    EnterGraphicsMode();
    DefineProgramData();
    ResetPointer();
    BoardColour = kBoardColour;
    PieceColour = kPieceColour;
    for (int k = 1; k <= 6; ++k) {
      PieceX[k] = static_cast<int16_t>(kLaidOut[k].x);
      PieceY[k] = static_cast<int16_t>(kLaidOut[k].y);
    }
    DrawBoard();
    ShowMouse();
    ASSERT_FALSE(frame_gone()) << "the frame's right side is dotted white";

    host().At(0).Move(kLaidOut[1].x, kLaidOut[1].y);
    host().At(1).Move(34,
                      83);  // drawn at (32, 80): the picture stays left of the frame's right side
    host().At(2).Click(0);
    host().StopAt(3);
    if (c.during_drop) {
      watcher().PressWhen(
          c.button, [&] { return Placed == 0 && frame_gone(); }, c.move_first);
    } else {
      watcher().PressWhen(
          c.button, [&] { return Placed == 1; }, c.move_first);
    }
    CarryPiece(1);
    EXPECT_EQ(Placed, 1);
    const uint8_t* page = display().memory();
    const Page dropped(page, page + kScreenWidth * kScreenHeight);
    // The board wait's reads, as the board wait makes them, until the press has been read.
    int clicks = 0;
    for (int pass = 0; pass < 4 * kIdlePollsBeforeWait && clicks == 0; ++pass) {
      if (ButtonPresses() > 0) {
        ++clicks;
        TryPickUp();
      }
      GetMouse();
    }
    EXPECT_TRUE(watcher().pressDelivered());
    EXPECT_EQ(clicks, 1) << "the press reaches the board wait once";
    for (int k = 2; k <= 6; ++k) {
      EXPECT_EQ(PieceX[k], kLaidOut[k].x) << "piece " << k;
      EXPECT_EQ(PieceY[k], kLaidOut[k].y) << "piece " << k;
    }
    EXPECT_TRUE(std::equal(dropped.begin(), dropped.end(), display().memory()))
        << "nothing was picked up";
    EXPECT_TRUE(mouse().visible());
  }
}

TEST_F(CarryTest, EscDuringACarryQuitsWithThePictureLeftOnTheScreen) {
  struct Case {
    const char* what;
    int k;
    Point to;
  };
  // Piece 2 is numbered below piece 3, so its test in TryPickUp is already past.
  const Case cases[] = {{"piece 1 over black ground", 1, {565, 406}},
                        {"piece 3 over lying piece 2", 3, {kLaidOut[2].x + 3, kLaidOut[2].y + 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, c.k);
    MoveAt(3, c.to);
    host().At(4).Esc();
    const int quitting = Snap(4.5);
    host().At(5).Key(' ');
    ASSERT_TRUE(RunUntil(6, Ended::kProgramExit));
    EXPECT_EQ(exit_status_, 1);
    EXPECT_EQ(host().nowSeconds(), 5.0) << "the report waited for the key";
    const Snapshot& s = Shot(quitting);
    const Point drawn = Rounded(c.to);
    EXPECT_EQ(s.launcherCode, 9) << "the quit has run";
    EXPECT_TRUE(ShowsText(s.page, 1, "File not found"));
    EXPECT_TRUE(ShowsText(s.page, 2, "Hit any key to return to system"));
    EXPECT_TRUE(SamePage(s.page, Carrying(Shot(before).page, c.k, kLaidOut[c.k], drawn), 32))
        << "the picture stays where it was drawn, under the report's two lines";
    EXPECT_EQ(s.mode, DisplayMode::kGraphics);
    ExpectCarrying(s, c.k);
    EXPECT_EQ(s.quitFlag, 1);
    EXPECT_EQ(s.placed, 0);
    for (int j = 1; j <= 6; ++j) {
      if (j != c.k) {
        EXPECT_EQ(s.pieceX[j], kLaidOut[j].x) << "piece " << j << " still lies";
      }
    }
  }
}

TEST_F(CarryTest, EscOverAHigherLyingPiecePicksThatOneUpAndQuitsAfterItsCarry) {
  // Piece 1 carried to 16 px right of and below piece 2's centre: the rounded position is within
  // piece 2's tolerance of 24 (512 <= 552), the pointer itself 7 px further on is not (1058).
  // Piece 1's square (112..159 x 232..280) sticks out of piece 2's (88..151 x 208..272).
  const Point over_two = {kLaidOut[2].x + 16 + 7, kLaidOut[2].y + 16 + 7};
  const Point drawn_one = Rounded(over_two);
  const Point away = {400, 320};
  struct Case {
    const char* end;
    bool drop;
  };
  const Case cases[] = {{"ended by Esc", false}, {"ended by a drop into hole 2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    Restart();
    const int before = StartDesignedGame();
    PickUp(2, 1);
    MoveAt(3, over_two);
    const int at_esc = Snap(3.5);
    host().At(4).Esc();
    const int second = Snap(4.5);
    MoveAt(5, away);
    const int moved = Snap(5.5);
    if (c.drop) {
      MoveAt(6, HoleAim(2));
      ClickAt(7);
    } else {
      host().At(7).Esc();
    }
    const int quitting = Snap(7.5);
    host().At(8).Key(' ');
    ASSERT_TRUE(RunUntil(9, Ended::kProgramExit));
    EXPECT_EQ(exit_status_, 1);
    const Page& with_one = Shot(at_esc).page;
    ASSERT_TRUE(SamePage(with_one, Carrying(Shot(before).page, 1, kLaidOut[1], drawn_one)));

    // Esc: piece 2's test holds and piece 2 is carried; the program has not quit.
    const Snapshot& s2 = Shot(second);
    EXPECT_EQ(s2.launcherCode, 0);
    EXPECT_EQ(s2.quitFlag, 1);
    EXPECT_EQ(s2.pieceX[1], 1000);
    ExpectCarrying(s2, 2);
    EXPECT_EQ(s2.visibility, -2) << "hidden by both pick-ups";
    EXPECT_TRUE(SamePage(s2.page, Carrying(with_one, 2, kLaidOut[2], drawn_one)));

    // Piece 2's picture holds what piece 1's picture covered of its square; the rest of piece 1's
    // picture stays on the screen.
    const Snapshot& s3 = Shot(moved);
    EXPECT_TRUE(SamePage(s3.page, Carrying(with_one, 2, kLaidOut[2], Rounded(away))));
    for (int y = drawn_one.y - 24; y <= drawn_one.y + 24; ++y)
      EXPECT_EQ(PixelOf(s3.page, drawn_one.x + 23, y), 15) << "piece 1's right edge, row " << y;

    const Snapshot& q = Shot(quitting);
    EXPECT_EQ(q.launcherCode, 9) << "the quit comes once piece 2's carry has ended";
    EXPECT_TRUE(ShowsText(q.page, 1, "File not found"));
    if (c.drop) {
      EXPECT_EQ(q.placed, 1);
      EXPECT_TRUE(
          SamePage(q.page, Dropped(with_one, 2, kLaidOut[2], kPieceColour, kBoardColour), 32));
      EXPECT_EQ(q.visibility, -1)
          << "the drop shows the pointer once; the first pick-up's hide stays";
    } else {
      EXPECT_EQ(q.placed, 0);
      EXPECT_TRUE(SamePage(q.page, s3.page, 32));
    }
    for (int j = 3; j <= 6; ++j)
      EXPECT_EQ(q.pieceX[j], kLaidOut[j].x) << "piece " << j << " still lies";
  }
}

TEST_F(CarryTest, SixtySecondsWithoutMovementWhileCarryingLeadToANewGameFromScratch) {
  StartDesignedGame();
  PickUp(2, 1);
  MoveAt(3, HoleAim(1));
  ClickAt(4);
  const int one_in = Snap(4.5);
  PickUp(5, 2);  // armed at 5.25 s: runs out at about 65.2 s
  const int still = Snap(65.0);
  const int title = Snap(67.0);
  MoveAt(68, {630, 470});  // outside piece 2's range, which the title kept in force
  const int next_game = Snap(68.5);
  ASSERT_TRUE(RunUntil(69));
  EXPECT_EQ(Shot(one_in).placed, 1);
  EXPECT_EQ(Shot(still).mode, DisplayMode::kGraphics);
  ExpectCarrying(Shot(still), 2);
  EXPECT_EQ(Shot(title).mode, DisplayMode::kText);

  const Snapshot& g = Shot(next_game);
  ASSERT_EQ(g.mode, DisplayMode::kGraphics);
  EXPECT_EQ(g.placed, 0);
  EXPECT_EQ(g.quitFlag, 0);
  ExpectFreeAndShown(g);
  EXPECT_EQ(g.pointerX, 630);
  EXPECT_EQ(g.pointerY, 470);
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "piece " << k);
    const PieceInfo& p = Pieces[k];
    EXPECT_GE(g.pieceX[k], p.xMin);
    EXPECT_LE(g.pieceX[k], p.xMax);
    EXPECT_GE(g.pieceY[k], p.yMin);
    EXPECT_LE(g.pieceY[k], p.yMax);
    EXPECT_EQ(PixelOf(g.page, g.pieceX[k], g.pieceY[k]), g.pieceColour) << "drawn, lying";
    EXPECT_EQ(PixelOf(g.page, p.hx, HoleY), 0) << "the hole is empty";
    const Rect f = FrameOf(k);
    int white = 0;
    for (int y = f.y1; y <= f.y2; ++y)
      for (int x = f.x1; x <= f.x2; ++x)
        if (OnOutline(f, x, y) && PixelOf(g.page, x, y) == 15) ++white;
    EXPECT_GT(white, 0) << "the frame is dotted again";
  }
}

TEST_F(CarryTest, WholeBoardPlayedByScript) {
  const int before = StartDesignedGame();
  int dropped[7] = {};
  double t = 2;
  for (int k = 1; k <= 6; ++k) {
    PickUp(t, k);
    MoveAt(t + 1, HoleAim(k));
    ClickAt(t + 2);
    dropped[k] = Snap(t + 2.5);
    t += 3;
  }
  ASSERT_TRUE(RunUntil(t));
  Page want = Shot(before).page;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "after piece " << k);
    want = Dropped(want, k, kLaidOut[k], kPieceColour, kBoardColour);
    const Snapshot& s = Shot(dropped[k]);
    EXPECT_EQ(s.placed, k);
    ExpectFreeAndShown(s);
    EXPECT_TRUE(SamePage(s.page, want));
  }
  const Snapshot& end = Shot(dropped[6]);
  EXPECT_EQ(end.mode, DisplayMode::kGraphics) << "the face waits for a movement";
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(PixelOf(end.page, Pieces[k].hx, HoleY), kPieceColour) << "hole " << k;
    EXPECT_EQ(PixelOf(end.page, kLaidOut[k].x, kLaidOut[k].y), 0) << "piece " << k << "'s place";
  }
}

}  // namespace
}  // namespace zp::test
