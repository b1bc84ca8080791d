// The recording and replay hosts: what the recording hands the machine and writes, a scripted
// game recorded and replayed picture for picture, a cut-off demo, divergences, the window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/demo/recording_host.h"
#include "host/demo/replay_host.h"
#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "support/whole_game.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

// What a sink was handed, as demo lines.
class SinkLog final : public InputSink {
 public:
  void PointerMoved(int x, int y) override {
    lines.push_back("move " + std::to_string(x) + " " + std::to_string(y));
  }
  void ButtonChanged(int b, bool down) override {
    lines.push_back((down ? "down " : "up ") + std::to_string(b));
  }
  void KeyTyped(uint8_t a, uint8_t s) override {
    lines.push_back("key " + std::to_string(a) + " " + std::to_string(s));
  }
  std::vector<std::string> lines;
};

// A host a test drives by hand: its clock, the input its Pump and WaitFor hand out, and a log
// of the calls it got.
class HandHost final : public Host {
 public:
  uint64_t NowMicros() override { return now_us; }
  double LocalSecondsSinceMidnight() override { return time_of_day; }
  bool Pump(InputSink& sink) override {
    ++pumps;
    const bool any = !pending.empty();
    for (auto& give : pending) give(sink);
    pending.clear();
    return any;
  }
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override {
    waits.push_back(until);
    if (on_wait) on_wait(sink, until);
  }
  void Present(Picture& picture) override {
    ++presents;
    const Frame f = picture.Pixels();
    last = FrameHash(f);
    last_pixels = f.pixels;
    last_area = picture.changedArea();
  }
  void WarpPointer(int x, int y) override { warps.push_back({x, y}); }
  // Answers with start_answer, calling before_start first when it says started.
  StartOutcome StartProgram(const StartRequest& request) override {
    starts.push_back(request.name + " " + CommunicationAreaHex(request.communication_area));
    if (start_answer.kind == StartOutcome::Kind::kStarted && request.before_start)
      request.before_start();
    return start_answer;
  }

  uint64_t now_us = 0;
  double time_of_day = 4000.5;
  std::vector<std::function<void(InputSink&)>> pending;
  std::function<void(InputSink&, const WaitDeadlines&)> on_wait;
  std::vector<WaitDeadlines> waits;
  std::vector<std::pair<int, int>> warps;
  int pumps = 0, presents = 0;
  uint64_t last = 0;
  const uint32_t* last_pixels = nullptr;  // where the last picture's pixels were
  Rect last_area;                         // and what of it changed
  StartOutcome start_answer = StartOutcome::Started();
  std::vector<std::string> starts;  // each request: its name and communication area
};

// A host in front of another that notes the hash of every picture presented, and passes every
// call through.
class PresentLog final : public ForwardingHost {
 public:
  explicit PresentLog(Host& inner) : ForwardingHost(inner) {}
  void Present(Picture& picture) override {
    hashes.push_back(FrameHash(picture.Pixels()));
    ForwardingHost::Present(picture);
  }
  std::vector<uint64_t> hashes;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A temporary directory as the current one (no launcher "menu" in it), removed afterwards.
class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    char tmpl[] = "/tmp/zp-demo-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // How a run of the program over a host ended.
  struct Ending {
    enum class Kind { kScriptEnded, kDemoEnded, kDiverged, kExit } kind;
    std::string what;
    int line = 0;
    int status = -1;
  };
  static Ending RunOn(Host& host) {
    ResetProgramVariables();
    Machine machine(host);
    InstallMachine(&machine);
    Ending end{Ending::Kind::kScriptEnded, "", 0, -1};
    try {
      RunProgram();
    } catch (const ScriptEnded& e) {
      end.what = e.what();
    } catch (const DemoEnded& e) {
      end = Ending{Ending::Kind::kDemoEnded, e.how, 0, -1};
    } catch (const DemoDiverged& d) {
      end = Ending{Ending::Kind::kDiverged, d.what(), d.line, -1};
    } catch (const ProgramExit& e) {
      end = Ending{Ending::Kind::kExit, "", 0, e.status};
    }
    InstallMachine(nullptr);
    return end;
  }

  static Demo Parse(const std::string& text) {
    Demo demo;
    const std::optional<DemoError> error = ParseDemo(text, demo);
    EXPECT_FALSE(error) << (error ? std::to_string(error->line) + ": " + error->message : "");
    return demo;
  }

  fs::path dir_, old_dir_;
};

// --- the recording host on its own ---

TEST_F(DemoTest, RecordingHandsInputOverOnlyAtWaitsAndTimeMovesOnlyThere) {
  HandHost inner;
  inner.now_us = 5'000'000;  // the inner clock is well past 0 when the recording starts
  std::string error;
  auto rec = RecordingHost::Create(inner, (dir_ / "a.demo").string(), "9.9", error);
  ASSERT_TRUE(rec) << error;
  EXPECT_EQ(rec->NowMicros(), 0u);

  // Input taken by Pump stays in the recording's buffer; the machine gets none of it.
  SinkLog machine;
  inner.pending.push_back([](InputSink& s) { s.PointerMoved(10, 20); });
  inner.pending.push_back([](InputSink& s) { s.ButtonChanged(0, true); });
  inner.now_us = 5'250'000;
  EXPECT_FALSE(rec->Pump(machine));
  EXPECT_EQ(inner.pumps, 1);
  EXPECT_TRUE(machine.lines.empty());
  EXPECT_EQ(rec->NowMicros(), 0u) << "no wait yet: the clock stands";

  // The next wait hands it over at once, without waiting on the inner host.
  rec->WaitFor(machine, WaitDeadlines{2'000'000, kNoDeadline});
  EXPECT_TRUE(inner.waits.empty());
  EXPECT_EQ(machine.lines, (std::vector<std::string>{"move 10 20", "down 0"}));
  EXPECT_EQ(rec->NowMicros(), 250'000u);

  // With nothing buffered it waits on the inner host, deadlines moved to the inner clock.
  inner.on_wait = [&](InputSink& s, const WaitDeadlines&) {
    inner.now_us = 6'000'000;
    s.KeyTyped(27, 1);
  };
  rec->WaitFor(machine, WaitDeadlines{2'000'000, 300'000});
  ASSERT_EQ(inner.waits.size(), 1u);
  EXPECT_EQ(inner.waits[0].program_us, 7'000'000u);
  EXPECT_EQ(inner.waits[0].picture_us, 5'300'000u);
  EXPECT_EQ(machine.lines.back(), "key 27 1");
  EXPECT_EQ(rec->NowMicros(), 1'000'000u);

  // A wait that returns with nothing: a line of its own. "Never" stays never.
  inner.on_wait = [&](InputSink&, const WaitDeadlines&) { inner.now_us = 6'500'000; };
  rec->WaitFor(machine, WaitDeadlines{});
  EXPECT_EQ(inner.waits.back().program_us, kNoDeadline);
  EXPECT_EQ(inner.waits.back().picture_us, kNoDeadline);

  // The time of day passes through and is written; warps pass through.
  EXPECT_EQ(rec->LocalSecondsSinceMidnight(), 4000.5);
  rec->WarpPointer(320, 360);
  EXPECT_EQ(inner.warps, (std::vector<std::pair<int, int>>{{320, 360}}));
  rec->Finish(0);
  rec->Finish(3);  // only the first counts

  EXPECT_EQ(ReadFile(dir_ / "a.demo"),
            "zephorandule-demo 2\nprogram 9.9\n"
            "wait 0.250000 2.000000 -\nmove 10 20\ndown 0\n"
            "wait 1.000000 2.000000 0.300000\nkey 27 1\n"
            "wait 1.500000 - -\n"
            "clock 4000.5\n"
            "exit 0\n");
}

TEST_F(DemoTest, RecordingWritesEachLineBeforeTheMachineSeesItsInput) {
  HandHost inner;
  std::string error;
  auto rec = RecordingHost::Create(inner, (dir_ / "b.demo").string(), "1", error);
  ASSERT_TRUE(rec) << error;
  // The sink reads the file as the input reaches it: the lines must be there already.
  struct Peeker final : InputSink {
    fs::path file;
    std::string seen;
    void PointerMoved(int, int) override { seen = ReadFile(file); }
    void ButtonChanged(int, bool) override {}
    void KeyTyped(uint8_t, uint8_t) override {}
  } peeker;
  peeker.file = dir_ / "b.demo";
  inner.on_wait = [&](InputSink& s, const WaitDeadlines&) {
    inner.now_us = 42;
    s.PointerMoved(1, 2);
  };
  rec->WaitFor(peeker, WaitDeadlines{});
  EXPECT_EQ(peeker.seen, "zephorandule-demo 2\nprogram 1\nwait 0.000042 - -\nmove 1 2\n");
}

TEST_F(DemoTest, RecordingHashesThePictureAboutOnceASecondBeforeAWait) {
  HandHost inner;
  std::string error;
  auto rec = RecordingHost::Create(inner, (dir_ / "c.demo").string(), "1", error);
  ASSERT_TRUE(rec) << error;
  class Solid final : public Picture {
   public:
    uint32_t colour = 0;
    std::vector<uint32_t> px = std::vector<uint32_t>(8 * 4);
    RowBand changed() const override { return RowBand{0, 3}; }
    Frame Pixels() override {
      std::fill(px.begin(), px.end(), colour);
      return Frame{8, 4, px.data()};
    }
  } picture;
  SinkLog sink;
  auto wait_until = [&](uint64_t us) {
    inner.on_wait = [&inner, us](InputSink&, const WaitDeadlines&) { inner.now_us = us; };
    rec->WaitFor(sink, WaitDeadlines{});
  };
  // A wait decides on its frame line as it is called, by the time of the wait before it.
  picture.colour = 1;
  rec->Present(picture);
  EXPECT_EQ(inner.presents, 1) << "passed through";
  const uint64_t first = FrameHash(picture.Pixels());
  wait_until(400'000);  // called at 0: the first picture, hashed at once
  picture.colour = 2;
  rec->Present(picture);
  wait_until(900'000);    // called at 0.4 s: too soon
  wait_until(1'500'000);  // called at 0.9 s: too soon
  const uint64_t second = FrameHash(picture.Pixels());
  wait_until(3'000'000);  // called at 1.5 s: a second since the last, and a new picture
  wait_until(4'500'000);  // nothing presented since: none
  EXPECT_EQ(ReadFile(dir_ / "c.demo"),
            "zephorandule-demo 2\nprogram 1\n"
            "frame " +
                HashText(first) +
                "\nwait 0.400000 - -\n"
                "wait 0.900000 - -\nwait 1.500000 - -\n"
                "frame " +
                HashText(second) +
                "\nwait 3.000000 - -\n"
                "wait 4.500000 - -\n");
}

TEST_F(DemoTest, TheHandOffIsTheLastLineAndPassesThrough) {
  HandHost inner;
  std::string error;
  auto rec = RecordingHost::Create(inner, (dir_ / "d.demo").string(), "1", error);
  ASSERT_TRUE(rec) << error;
  CommunicationArea area{};
  area[0] = 9;
  EXPECT_EQ(rec->StartProgram(StartRequest{"menu", area, {}}).kind, StartOutcome::Kind::kStarted);
  EXPECT_EQ(inner.starts, (std::vector<std::string>{"menu 09" + std::string(30, '0')}));
  rec->LocalSecondsSinceMidnight();  // after the hand-off: not written
  rec->Finish(0);                    // nor this
  EXPECT_EQ(ReadFile(dir_ / "d.demo"), "zephorandule-demo 2\nprogram 1\nhandoff\n");
}

TEST_F(DemoTest, TheRecordingWritesTheHandOffOnlyForAProgramAboutToStart) {
  struct Case {
    const char* what;
    StartOutcome answer;
    std::string tail;  // the file after the start, a time-of-day read and Finish(1)
  };
  const Case cases[] = {
      {"started", StartOutcome::Started(), "handoff\n"},
      {"not found", StartOutcome::NotFound(), "clock 4000.5\nexit 1\n"},
      {"failed before the exec", StartOutcome::Failed("Cannot read the current directory"),
       "clock 4000.5\nexit 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandHost inner;
    inner.start_answer = c.answer;
    std::string error;
    const fs::path path =
        dir_ / (std::string(c.what) + ".demo");  // a new file each: none is replaced
    auto rec = RecordingHost::Create(inner, path.string(), "1", error);
    ASSERT_TRUE(rec) << error;
    std::string seen_before_start = "(not called)";
    const StartOutcome out =
        rec->StartProgram(StartRequest{"menu", {}, [&] { seen_before_start = ReadFile(path); }});
    EXPECT_EQ(out.kind, c.answer.kind) << "the inner host's answer";
    EXPECT_EQ(out.reason, c.answer.reason);
    EXPECT_EQ(inner.starts.size(), 1u) << "forwarded";
    if (c.answer.kind == StartOutcome::Kind::kStarted) {
      EXPECT_EQ(seen_before_start, "zephorandule-demo 2\nprogram 1\nhandoff\n")
          << "in the file before the caller's own last step";
    } else {
      EXPECT_EQ(seen_before_start, "(not called)");
    }
    rec->LocalSecondsSinceMidnight();
    rec->Finish(1);
    EXPECT_EQ(ReadFile(path), "zephorandule-demo 2\nprogram 1\n" + c.tail);
  }
}

TEST_F(DemoTest, AFileThatCannotBeWrittenIsSaidSo) {
  HandHost inner;
  std::string error;
  EXPECT_FALSE(RecordingHost::Create(inner, "/nonexistent-dir/x.demo", "1", error));
  EXPECT_NE(error.find("/nonexistent-dir/x.demo"), std::string::npos) << error;
  if (access("/dev/full", W_OK) == 0) {
    // The device takes the file's creation but no byte: the recording stops, says why, and
    // the game goes on.
    error.clear();
    auto rec = RecordingHost::Create(inner, "/dev/full", "1", error);
    EXPECT_FALSE(rec);
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  }
}

// An existing file is never written over by surprise: a file or a link there is refused
// (kept as it was) unless replace, which replaces the link itself, never its target; a pipe
// nobody reads is refused at once rather than waited for.
TEST_F(DemoTest, TheRecordingNeverDestroysAnExistingFileBySurprise) {
  alarm(20);  // an open that waits on the pipe ends the run rather than hanging it
  const fs::path kept = dir_ / "kept.demo", target = dir_ / "target.txt";
  const std::string old_text = "zephorandule-demo 1\nprogram 0\nexit 0\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool replace;
    bool made;         // a recording was made at the path
    const char* says;  // a part of the error when not made
  };
  const Case cases[] = {
      {"an existing demo", [&](const fs::path& p) { std::ofstream(p) << old_text; }, false, false,
       "--force"},
      {"a link to a file", [&](const fs::path& p) { fs::create_symlink(target, p); }, false, false,
       "symbolic link"},
      {"a dangling link", [&](const fs::path& p) { fs::create_symlink(dir_ / "none", p); }, false,
       false, "symbolic link"},
      {"a folder", [&](const fs::path& p) { fs::create_directory(p); }, true, false, "folder"},
      {"a pipe nobody reads", [&](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       false, false, "no program reads"},
      {"an existing demo, replaced", [&](const fs::path& p) { std::ofstream(p) << old_text; }, true,
       true, ""},
      {"a link, replaced", [&](const fs::path& p) { fs::create_symlink(target, p); }, true, true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(kept);
    std::ofstream(target) << "the link's target\n";
    c.make(kept);
    HandHost inner;
    std::string error, early;
    const bool may = RecordingHost::MayCreate(kept.string(), c.replace, early);
    auto rec = RecordingHost::Create(inner, kept.string(), "1", error, c.replace);
    EXPECT_EQ(rec != nullptr, c.made) << error;
    EXPECT_EQ(ReadFile(target), "the link's target\n") << "the link's target is never written";
    if (c.made) {
      EXPECT_TRUE(may) << early;
      rec.reset();
      EXPECT_FALSE(fs::is_symlink(kept));
      EXPECT_EQ(ReadFile(kept), "zephorandule-demo 2\nprogram 1\n");
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_NE(error.find(kept.string()), std::string::npos) << error;
      if (!may) {
        EXPECT_EQ(early, error) << "the early check says what the recording would";
      }
      if (fs::is_regular_file(fs::symlink_status(kept))) {
        EXPECT_EQ(ReadFile(kept), old_text) << "left as it was";
      }
    }
  }
  alarm(0);
}

// --- a whole scripted game, recorded and replayed ---

struct Layout {
  int16_t x[7] = {}, y[7] = {};
};

class RecordReplayTest : public DemoTest {
 protected:
  // The first board's layout, from a run without recording.
  Layout FirstLayout() {
    HeadlessHost h;
    WholeGameScript(h, {}, {}).Title();
    h.StopAt(kTitleMove + 0.5);
    RunOn(h);
    Layout l;
    for (int k = 1; k <= 6; ++k) {
      l.x[k] = PieceX[k];
      l.y[k] = PieceY[k];
    }
    return l;
  }
  // A whole board, the face, the next board, a timeout back to the title, the board again, Esc
  // with no launcher and a key for the report: status 1. Returns when the face is up.
  static double Script(HeadlessHost& h, const Layout& l) {
    WholeGameScript script(h, {1, 0}, {5, 0.05});  // carried over in steps
    script.Title();
    script.FirstGame(l.x, l.y);
    const double t = kFirstCarry + 6;  // a second after the last piece's
    const double face = t + 1.5;
    h.At(t + 2).Move(330, 250);  // into the face: the next board
    h.At(t + 3).Move(200, 300);
    h.At(t + 70).Move(150, 150);  // after the timeout: leaves the title
    h.At(t + 72).Esc();
    h.At(t + 73).Key(' ');
    return face;
  }
  // Records Script's game over `layout` into game.demo; the demo's text.
  std::string RecordScriptedGame(const Layout& layout) {
    HeadlessHost played;
    Script(played, layout);
    std::string error;
    auto rec = RecordingHost::Create(played, (dir_ / "game.demo").string(), "test", error);
    if (!rec) {
      ADD_FAILURE() << error;
      return {};
    }
    const Ending end = RunOn(*rec);
    EXPECT_EQ(end.kind, Ending::Kind::kExit) << end.what;
    rec->Finish(end.status);
    rec.reset();
    return ReadFile(dir_ / "game.demo");
  }

  // What a replay shows: at each moment its hashes in both versions (and, at every other one,
  // the hash of its whole frame()), and the last picture's.
  struct Shown {
    std::vector<std::string> moments;
    std::string last;
  };
  // Replays the demo headless, each picture copied as presented, or held by the machine
  // (MachineOutlivesPictures), which is then kept until the last picture is read.
  static Shown ReplayShowing(const Demo& demo, bool held, std::vector<uint64_t> moments) {
    ReplayHost replay(demo);
    Shown shown;
    replay.CaptureAt(std::move(moments), [&](uint64_t at, KeptPicture& p) {
      std::string s = std::to_string(at) + " " + HashText(p.hash(1)) + " " + HashText(p.hash(2));
      if (shown.moments.size() % 2 == 1) s += " frame " + HashText(FrameHash(p.frame()));
      shown.moments.push_back(s);
    });
    if (held) replay.MachineOutlivesPictures();
    // Not RunOn: the machine holding the pictures must outlive the last one read below.
    ResetProgramVariables();
    Machine machine(replay);
    InstallMachine(&machine);
    try {
      RunProgram();
    } catch (const DemoEnded&) {
    } catch (const ProgramExit&) {
    } catch (const DemoDiverged& d) {
      ADD_FAILURE() << "diverged: " << d.what();
    }
    InstallMachine(nullptr);
    replay.CaptureRemaining();
    KeptPicture& last = replay.lastPicture();
    shown.last = HashText(last.hash(1)) + " " + HashText(last.hash(2)) + " frame " +
                 HashText(FrameHash(last.frame())) + " width " + std::to_string(last.frame().width);
    return shown;
  }
};

TEST_F(RecordReplayTest, AReplayShowsEveryPictureOfTheRecordedGame) {
  const Layout layout = FirstLayout();
  HeadlessHost played;
  const double face_at = Script(played, layout);
  std::string error;
  auto rec = RecordingHost::Create(played, (dir_ / "game.demo").string(), "test", error);
  ASSERT_TRUE(rec) << error;
  PresentLog recorded(*rec);
  const Ending end = RunOn(recorded);
  ASSERT_EQ(end.kind, Ending::Kind::kExit) << end.what;
  ASSERT_EQ(end.status, 1);
  rec->Finish(end.status);
  rec.reset();

  const std::string text = ReadFile(dir_ / "game.demo");
  const Demo demo = Parse(text);
  EXPECT_EQ(demo.entries.back().kind, DemoEntry::Kind::kExit);
  EXPECT_GT(demo.waits(), 50u);
  EXPECT_EQ(static_cast<int>(demo.waits()), played.waits()) << "a line a wait";

  ReplayHost replay(demo);
  const uint64_t face_us = static_cast<uint64_t>(face_at * 1e6);
  replay.CaptureAt({face_us, 500'000});
  PresentLog replayed(replay);
  const Ending replay_end = RunOn(replayed);
  ASSERT_EQ(replay_end.kind, Ending::Kind::kExit) << replay_end.what;
  EXPECT_EQ(replay_end.status, 1);
  EXPECT_NO_THROW(replay.ProgramEnded(1)) << "the demo ends there too";
  EXPECT_THROW(replay.ProgramEnded(2), DemoDiverged);

  ASSERT_GT(recorded.hashes.size(), 100u);
  EXPECT_EQ(replayed.hashes, recorded.hashes) << "picture for picture";
  EXPECT_EQ(replay.lastPicture().hash(), recorded.hashes.back());
  EXPECT_EQ(replay.nowMicros(), demo.endMicros());
  // The moments: the title at 0.5 s, the face once the six pieces are in.
  replay.CaptureRemaining();
  ASSERT_EQ(replay.captures().size(), 2u);
  const ReplayHost::Capture& title = replay.captures()[0];
  EXPECT_EQ(title.at_us, 500'000u);
  EXPECT_EQ(title.picture.frame().width, kTextPixelWidth);
  const Frame face = replay.captures()[1].picture.frame();
  ASSERT_EQ(face.width, kScreenWidth);
  for (auto [x, y] : {std::pair{320, 165}, {245, 240}, {395, 240}, {320, 315}})
    EXPECT_EQ(face.pixels[y * kScreenWidth + x], 0xFFFFFFu)
        << "the face's outline at " << x << "," << y;
}

// A replay that keeps no picture of its own (the machine holds each) shows what a replay copying
// every picture shows: at moments read after long stretches of play nothing read, at the end,
// and at ends cut where the program had drawn since its last picture (before a time of day is
// read: the title's and the board's set-up) and before the end of the game.
TEST_F(RecordReplayTest, AReplayHeldByTheMachineShowsWhatACopyingReplayShows) {
  const std::string text = RecordScriptedGame(FirstLayout());
  ASSERT_FALSE(text.empty());

  std::vector<size_t> cuts = {text.size()};  // the whole demo, then the cut ones
  for (size_t at = text.find("\nclock "); at != std::string::npos;
       at = text.find("\nclock ", at + 1))
    cuts.push_back(at + 1);
  cuts.push_back(text.rfind('\n', text.size() - 2) + 1);  // the last line left out
  ASSERT_GT(cuts.size(), 4u);
  std::vector<uint64_t> moments;
  for (uint64_t us = 250'000; us < 90'000'000; us += 1'750'000) moments.push_back(us);
  for (const size_t cut : cuts) {
    const Demo demo = Parse(text.substr(0, cut));
    SCOPED_TRACE("cut after " + std::to_string(demo.entries.size()) + " entries");
    const Shown copied = ReplayShowing(demo, false, moments);
    const Shown held = ReplayShowing(demo, true, moments);
    EXPECT_EQ(held.moments, copied.moments);
    EXPECT_EQ(held.last, copied.last);
  }
}

// A host that starts the program elsewhere, as the page does: it says so and this one ends.
class StartsElsewhere final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  StartOutcome StartProgram(const StartRequest& request) override {
    if (request.before_start) request.before_start();
    return StartOutcome::Started();
  }
};

TEST_F(RecordReplayTest, AReplayedHandOffStartsNothingWhateverHostIsInFront) {
  // Recorded: Esc at the title, "menu" started.
  HeadlessHost played;
  played.SetTimeOfDay(kWholeGameTimeOfDay);
  played.At(1.5).Move(10, 10);
  played.At(2).Esc();
  StartsElsewhere starter(played);
  std::string error;
  auto rec = RecordingHost::Create(starter, (dir_ / "h.demo").string(), "test", error);
  ASSERT_TRUE(rec) << error;
  const Ending end = RunOn(*rec);
  ASSERT_EQ(end.kind, Ending::Kind::kExit) << end.what;
  EXPECT_EQ(end.status, kExitHandedOver);
  rec->Finish(end.status);  // nothing after the hand-off
  rec.reset();
  const Demo demo = Parse(ReadFile(dir_ / "h.demo"));
  ASSERT_FALSE(demo.entries.empty());
  EXPECT_EQ(demo.entries.back().kind, DemoEntry::Kind::kHandOff);

  // Replayed under a wrapping host, with a real launcher in the current folder: the replay
  // answers from the demo, so the launcher never runs (in a child, in case it did).
  std::ofstream(dir_ / "menu") << "#!/bin/sh\necho ran > \"" << (dir_ / "ran").string()
                               << "\"\nexit 7\n";
  fs::permissions(dir_ / "menu", fs::perms::owner_all);
  const pid_t pid = fork();
  if (pid == 0) {
    ReplayHost replay(demo);
    PresentLog in_front(replay);
    const Ending replayed = RunOn(in_front);
    const bool ok = replayed.kind == Ending::Kind::kDemoEnded &&
                    replayed.what == "the recorded game handed over to \"menu\" here";
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "7: the launcher ran; 1: the replay ended otherwise";
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

TEST_F(RecordReplayTest, ADemoCutOffMidGameReplaysUpToItsEnd) {
  const Layout layout = FirstLayout();
  HeadlessHost played;
  Script(played, layout);
  played.StopAt(6.6);  // in the middle of the third carry
  std::string error;
  auto rec = RecordingHost::Create(played, (dir_ / "cut.demo").string(), "test", error);
  ASSERT_TRUE(rec) << error;
  PresentLog recorded(*rec);
  ASSERT_EQ(RunOn(recorded).kind, Ending::Kind::kScriptEnded);
  // The recording is still open and never finished, as when its process is killed: what is in
  // the file is all there is.
  const Demo demo = Parse(ReadFile(dir_ / "cut.demo"));
  EXPECT_NE(demo.entries.back().kind, DemoEntry::Kind::kExit);
  ReplayHost replay(demo);
  PresentLog replayed(replay);
  const Ending end = RunOn(replayed);
  ASSERT_EQ(end.kind, Ending::Kind::kDemoEnded) << end.what;
  EXPECT_EQ(end.what, "the demo ends here");
  EXPECT_EQ(replayed.hashes, recorded.hashes);
  EXPECT_GT(Placed, 0) << "pieces had been dropped";
}

TEST_F(RecordReplayTest, AnEditedDemoStopsAtTheLineWhereItNoLongerFits) {
  std::vector<std::string> lines;
  {
    std::istringstream in(RecordScriptedGame(FirstLayout()));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // The line number (1-based) of the n-th line starting with `word` (n from 1).
  auto nth = [&](const std::string& word, int n) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(word, 0) == 0 && --n == 0) return static_cast<int>(i) + 1;
    return 0;
  };
  auto field = [&](int line, int f) {
    std::istringstream in(lines[static_cast<size_t>(line - 1)]);
    std::string s;
    for (int i = 0; i <= f; ++i) in >> s;
    return s;
  };
  struct Case {
    std::string name;
    int line;             // the line edited
    std::string replace;  // its new text ("" drops it)
    int diverges_at;      // the line the replay must name
    std::string says;
  };
  const int first_clock = nth("clock", 1), second_clock = nth("clock", 2);
  const int board_wait = nth("wait", 10);
  int last_frame = 0;
  for (int n = 1; nth("frame", n) > 0; ++n) last_frame = nth("frame", n);
  int frame_after_second_clock = 0;
  for (int n = 1; nth("frame", n) > 0 && frame_after_second_clock == 0; ++n)
    if (nth("frame", n) > second_clock) frame_after_second_clock = nth("frame", n);
  const int exit_line = static_cast<int>(lines.size());
  ASSERT_GT(first_clock, 0);
  ASSERT_GT(second_clock, 0);
  ASSERT_GT(last_frame, 0);
  const std::string wait_time = field(board_wait, 1);
  const Case cases[] = {
      {"another deadline", board_wait, "wait " + wait_time + " 99.000000 -", board_wait,
       "the program waits here for"},
      // The line after it takes its number.
      {"a clock line dropped", first_clock, "", first_clock,
       "the program reads the time of day here"},
      {"another time of day", second_clock, "clock 100.25", frame_after_second_clock,
       "the picture as the program waits hashes to"},
      {"another hash", last_frame, "frame 0123456789abcdef", last_frame,
       "the picture as the program waits hashes to"},
      {"another exit status", exit_line, "exit 0", exit_line,
       "ended here with status 1, but the demo has 'exit 0'"},
      {"a hand-off that did not happen", exit_line, "handoff", exit_line,
       "ended here with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (static_cast<int>(i) + 1 != c.line)
        text += lines[i] + "\n";
      else if (!c.replace.empty())
        text += c.replace + "\n";
    }
    const Demo demo = Parse(text);
    ReplayHost replay(demo);
    Ending ending = RunOn(replay);
    if (ending.kind == Ending::Kind::kExit) {
      try {
        replay.ProgramEnded(ending.status);
      } catch (const DemoDiverged& d) {
        ending = Ending{Ending::Kind::kDiverged, d.what(), d.line, -1};
      }
    }
    ASSERT_EQ(ending.kind, Ending::Kind::kDiverged) << ending.what;
    EXPECT_EQ(ending.line, c.diverges_at) << ending.what;
    EXPECT_NE(ending.what.find(c.says), std::string::npos) << ending.what;
    EXPECT_NE(ending.what.find("but the demo has '"), std::string::npos)
        << "names the entry: " << ending.what;
  }
}

// --- the replay's own calls ---

TEST_F(DemoTest, TheReplayHandsOutTheEntriesInOrderAndEndsAtTheHandOff) {
  const Demo demo = Parse(
      "zephorandule-demo 1\nprogram 1\nclock 7.5\nwait 1.5 - 2\nmove 5 6\nkey 27 1\n"
      "wait 3 4 -\nhandoff\n");
  ReplayHost replay(demo);
  SinkLog sink;
  EXPECT_EQ(replay.NowMicros(), 0u);
  EXPECT_EQ(replay.LocalSecondsSinceMidnight(), 7.5);
  EXPECT_FALSE(replay.Pump(sink));
  replay.WaitFor(sink, WaitDeadlines{kNoDeadline, 2'000'000});
  EXPECT_EQ(replay.NowMicros(), 1'500'000u);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"move 5 6", "key 27 1"}));
  replay.WaitFor(sink, WaitDeadlines{4'000'000, kNoDeadline});
  EXPECT_EQ(replay.NowMicros(), 3'000'000u);
  EXPECT_EQ(replay.waitsPlayed(), 2u);
  try {
    replay.WaitFor(sink, WaitDeadlines{});
    ADD_FAILURE() << "waited past the hand-off";
  } catch (const DemoDiverged& d) {
    EXPECT_EQ(d.line, 8);
    EXPECT_STREQ(d.what(), "the program waits here, but the demo has 'handoff'");
  }
  EXPECT_THROW(replay.StartProgram(StartRequest{"menu", {}, {}}), DemoEnded);
}

TEST_F(DemoTest, TheReplayEndsAtTheEndOfTheDemoWhateverIsAsked) {
  const Demo demo = Parse("zephorandule-demo 1\nprogram 1\nwait 1 - -\n");
  SinkLog sink;
  for (int call = 0; call < 3; ++call) {
    ReplayHost replay(demo);
    replay.WaitFor(sink, WaitDeadlines{});
    try {
      if (call == 0) replay.WaitFor(sink, WaitDeadlines{});
      if (call == 1) replay.LocalSecondsSinceMidnight();
      if (call == 2) replay.StartProgram(StartRequest{"menu", {}, {}});
      ADD_FAILURE() << "call " << call << " went past the end";
    } catch (const DemoEnded& e) {
      EXPECT_EQ(e.how, "the demo ends here");
    }
  }
  const Demo closed = Parse("zephorandule-demo 1\nprogram 1\nwait 1 - -\nexit 0\n");
  ReplayHost replay(closed);
  replay.WaitFor(sink, WaitDeadlines{});
  EXPECT_THROW(replay.WaitFor(sink, WaitDeadlines{}), DemoEnded);
  EXPECT_THROW(replay.StartProgram(StartRequest{"menu", {}, {}}), DemoDiverged)
      << "it was closed, not handed over";
}

// A picture of one colour, 640x480.
class Plain final : public Picture {
 public:
  uint32_t colour = 0;
  std::vector<uint32_t> px = std::vector<uint32_t>(640 * 480);
  RowBand changed() const override { return RowBand{0, 479}; }
  Frame Pixels() override {
    std::fill(px.begin(), px.end(), colour);
    return Frame{640, 480, px.data()};
  }
};

TEST_F(DemoTest, AMomentGetsTheLastPicturePresentedAtOrBeforeIt) {
  const Demo demo = Parse("zephorandule-demo 1\nprogram 1\nwait 1 - -\nwait 2 - -\nwait 3 - -\n");
  ReplayHost replay(demo);
  replay.CaptureAt({2'000'000, 1'999'999, 0, 50'000'000});
  Plain p;
  SinkLog sink;
  for (uint32_t c = 1; c <= 3; ++c) {
    p.colour = c;  // presented at time c - 1
    replay.Present(p);
    replay.WaitFor(sink, WaitDeadlines{});
  }
  p.colour = 4;  // presented at 3
  replay.Present(p);
  replay.CaptureRemaining();
  std::vector<std::pair<uint64_t, uint32_t>> got;
  for (const ReplayHost::Capture& c : replay.captures())
    got.push_back({c.at_us, c.picture.frame().pixels[0]});
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, uint32_t>>{
                     {0, 1}, {1'999'999, 2}, {2'000'000, 3}, {50'000'000, 4}}));
}

TEST_F(DemoTest, WithASinkEachMomentIsHandedOverAsItIsPassedAndNothingIsKept) {
  const Demo demo = Parse("zephorandule-demo 1\nprogram 1\nwait 1 - -\nwait 2 - -\nwait 3 - -\n");
  ReplayHost replay(demo);
  std::vector<std::pair<uint64_t, uint32_t>> got;
  uint32_t presented = 0;  // the colour last presented when the sink is called
  std::vector<uint32_t> shown_then;
  replay.CaptureAt({2'000'000, 1'999'999, 0, 50'000'000}, [&](uint64_t at, KeptPicture& picture) {
    got.push_back({at, picture.frame().pixels[0]});
    shown_then.push_back(presented);
  });
  Plain p;
  SinkLog sink;
  for (uint32_t c = 1; c <= 3; ++c) {
    p.colour = presented = c;
    replay.Present(p);
    replay.WaitFor(sink, WaitDeadlines{});
  }
  EXPECT_EQ(got.size(), 3u) << "the moments passed so far, before the run's end";
  p.colour = presented = 4;
  replay.Present(p);
  replay.CaptureRemaining();
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, uint32_t>>{
                     {0, 1}, {1'999'999, 2}, {2'000'000, 3}, {50'000'000, 4}}));
  EXPECT_EQ(shown_then, (std::vector<uint32_t>{1, 2, 3, 4}))
      << "handed over as the replay passed each";
  EXPECT_TRUE(replay.captures().empty()) << "nothing kept";
}

// Held after the run, the window's machine is gone: the window is handed the replay's own copy
// of the last picture, whole, to show from then on (and nothing when nothing was presented).
// Headless, the replay copies each picture unless told that the machine outlives its use of
// them: then the machine holds the last picture (Picture::Hold) and frame() composes it from
// that, or, for a demo of version 1, it is the machine's own pixels, read in place. Either way
// it is the picture presented.
TEST_F(DemoTest, HeadlessTheLastPictureIsThePicturePresentedCopiedOrHeldByTheMachine) {
  // The start of tests/demos/whole_board.demo and whole_board_v2.demo: the title, checked by
  // its frame line.
  const std::string v1 =
      "zephorandule-demo 1\nprogram 0.1.0\nclock 67404.269046371\nframe 1bc4f30ef7ac27cd\n"
      "wait 0.016370 0.988658 0.228571\n";
  const std::string v2 =
      "zephorandule-demo 2\nprogram 0.1.0\nclock 67404.269046371\nframe 0159cfcc9f412b67\n"
      "wait 0.016370 0.988658 0.228571\n";
  struct Case {
    const char* what;
    const std::string& text;
    bool outlives;
    bool in_place;  // the last picture's pixels are the machine's own frame
  };
  for (const Case& c :
       {Case{"copied", v1, false, false}, Case{"lent, version 1", v1, true, true},
        Case{"copied, version 2", v2, false, false}, Case{"held, version 2", v2, true, false}}) {
    SCOPED_TRACE(c.what);
    const Demo demo = Parse(c.text);
    ReplayHost replay(demo);
    if (c.outlives) replay.MachineOutlivesPictures();
    ResetProgramVariables();
    Machine machine(replay);
    InstallMachine(&machine);
    EXPECT_THROW(RunProgram(), DemoEnded);
    InstallMachine(nullptr);
    ASSERT_FALSE(replay.lastPicture().empty());
    const uint64_t v1_hash = replay.lastPicture().hash(1), v2_hash = replay.lastPicture().hash(2);
    const Frame shown = machine.Compose();  // the same pixels, in the machine's own frame
    const Frame kept = replay.lastPicture().frame();
    ASSERT_EQ(kept.width, shown.width);
    ASSERT_EQ(kept.height, shown.height);
    EXPECT_EQ(kept.pixels == shown.pixels, c.in_place);
    EXPECT_TRUE(std::equal(kept.pixels, kept.pixels + kept.width * kept.height, shown.pixels));
    EXPECT_EQ(v1_hash, 0x1bc4f30ef7ac27cdu);
    EXPECT_EQ(v2_hash, 0x0159cfcc9f412b67u);
  }
}

TEST_F(DemoTest, HeldAfterTheRunTheWindowShowsTheReplaysOwnCopyOfTheLastPicture) {
  const Demo demo = Parse("zephorandule-demo 1\nprogram 1\nwait 1 - -\n");
  for (const bool presented : {true, false}) {
    HandHost window;
    ReplayHost replay(demo, &window);
    if (presented) {
      Plain machine_picture;
      machine_picture.colour = 0x00AA00;
      replay.Present(machine_picture);
    }  // the machine's pixels are gone here
    window.on_wait = [](InputSink& s, const WaitDeadlines&) { s.KeyTyped(27, 1); };
    replay.HoldUntilStopped();
    if (!presented) {
      EXPECT_EQ(window.presents, 0);
      continue;
    }
    const Frame kept = replay.lastPicture().frame();
    EXPECT_EQ(window.presents, 2);
    EXPECT_EQ(window.last_pixels, kept.pixels) << "the replay's copy, which lives on";
    EXPECT_EQ(window.last, FrameHash(kept));
    EXPECT_EQ(kept.pixels[0], 0x00AA00u);
    EXPECT_EQ(window.last_area.Clipped(640, 480), (Rect{0, 0, 639, 479})) << "all of it";
  }
}

TEST_F(DemoTest, InAWindowTheReplayKeepsTheRecordedPaceAndIgnoresTheMouse) {
  const Demo demo = Parse("zephorandule-demo 1\nprogram 1\nwait 0.5 - -\nmove 7 8\nwait 2 - -\n");
  HandHost window;
  window.now_us = 10'000'000;
  // The window's clock moves on a tenth of a second a wait, with the real mouse moving.
  window.on_wait = [&](InputSink& s, const WaitDeadlines&) {
    window.now_us += 100'000;
    s.PointerMoved(1, 1);
    s.ButtonChanged(0, true);
  };
  ReplayHost replay(demo, &window);
  SinkLog machine;
  Plain p;
  replay.Present(p);
  EXPECT_EQ(window.presents, 1);
  replay.WaitFor(machine, WaitDeadlines{});
  EXPECT_EQ(window.waits.size(), 5u) << "until 0.5 s had passed on the window's clock";
  EXPECT_EQ(window.waits.back().program_us, 10'500'000u);
  EXPECT_EQ(machine.lines, (std::vector<std::string>{"move 7 8"})) << "only the recorded input";
  replay.WaitFor(machine, WaitDeadlines{});
  EXPECT_EQ(window.now_us, 12'000'000u);
  replay.WarpPointer(3, 4);
  EXPECT_TRUE(window.warps.empty()) << "the watcher's pointer is left alone";

  // Esc from the window stops it; so does the close button (ProgramExit from the window).
  for (int how = 0; how < 2; ++how) {
    ReplayHost again(demo, &window);
    window.on_wait = [&](InputSink& s, const WaitDeadlines&) {
      if (how == 0)
        s.KeyTyped(27, 1);
      else
        throw ProgramExit{kExitWindowClosed};
    };
    EXPECT_THROW(again.WaitFor(machine, WaitDeadlines{}), ReplayStopped) << how;
  }
}

}  // namespace
}  // namespace zp
