// The demo file format: lines written read back the same, every damaged file is refused at its
// line with its reason, the frame hash, and the kept picture's row bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/demo/demo_file.h"

namespace zp {
namespace {

const std::string kHeader = "zephorandule-demo 2\nprogram 0.1.0\n";

TEST(DemoFileTest, EveryEntryReadsBackAsWritten) {
  std::vector<DemoEntry> entries;
  auto add = [&](DemoEntry::Kind kind) -> DemoEntry& {
    DemoEntry e;
    e.kind = kind;
    entries.push_back(e);
    return entries.back();
  };
  add(DemoEntry::Kind::kClock).seconds = 33912.417652345;
  add(DemoEntry::Kind::kClock).seconds = 0.1;  // not exact in binary: must still round-trip
  DemoEntry& w = add(DemoEntry::Kind::kWait);
  w.time_us = 1'372'511;
  w.until = WaitDeadlines{61'351'674, kNoDeadline};
  add(DemoEntry::Kind::kInput).input = InputEvent::Motion({-5, 479});
  add(DemoEntry::Kind::kInput).input = InputEvent::Button(1, true);
  add(DemoEntry::Kind::kInput).input = InputEvent::Button(0, false);
  add(DemoEntry::Kind::kInput).input = InputEvent::Key({0, 0x48});
  add(DemoEntry::Kind::kFrame).hash = 0x0123456789abcdefull;
  DemoEntry& w2 = add(DemoEntry::Kind::kWait);
  w2.time_us = 90'000'000'000;  // 25 hours in
  w2.until = WaitDeadlines{kNoDeadline, 90'000'228'571};
  add(DemoEntry::Kind::kExit).status = 255;

  std::string text = DemoHeader("1.2.3");
  for (const DemoEntry& e : entries) text += FormatEntry(e) + "\n";
  Demo demo;
  const std::optional<DemoError> error = ParseDemo(text, demo);
  ASSERT_FALSE(error) << error->line << ": " << error->message << "\n" << text;
  EXPECT_EQ(demo.format_version, kDemoFormatVersion);
  EXPECT_EQ(demo.program_version, "1.2.3");
  ASSERT_EQ(demo.entries.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(FormatEntry(entries[i]));
    const DemoEntry& got = demo.entries[i];
    EXPECT_EQ(got.kind, entries[i].kind);
    EXPECT_EQ(got.line, static_cast<int>(i) + 3);
    EXPECT_EQ(got.seconds, entries[i].seconds);  // exactly
    EXPECT_EQ(got.time_us, entries[i].time_us);
    EXPECT_EQ(got.until.program_us, entries[i].until.program_us);
    EXPECT_EQ(got.until.picture_us, entries[i].until.picture_us);
    EXPECT_TRUE(got.input == entries[i].input);
    EXPECT_EQ(got.status, entries[i].status);
    EXPECT_EQ(got.hash, entries[i].hash);
    EXPECT_EQ(FormatEntry(got), FormatEntry(entries[i]));
  }
  EXPECT_EQ(demo.waits(), 2u);
  EXPECT_EQ(demo.endMicros(), 90'000'000'000u);
  EXPECT_FALSE(demo.handsOver());
}

TEST(DemoFileTest, LinesAreWhatAPersonReads) {
  DemoEntry w;
  w.kind = DemoEntry::Kind::kWait;
  w.time_us = 1'500'000;
  w.until = WaitDeadlines{61'000'001, kNoDeadline};
  EXPECT_EQ(FormatEntry(w), "wait 1.500000 61.000001 -");
  EXPECT_EQ(DemoHeader("0.1.0"), kHeader);
  EXPECT_EQ(SecondsText(0), "0.000000");
  EXPECT_EQ(HashText(0xab), "00000000000000ab");
}

TEST(DemoFileTest, CommentsBlankLinesAndCarriageReturnsAreAllowed) {
  Demo demo;
  const std::string text =
      kHeader + "# a note\n\nclock 12.5\r\n  wait  1  -   - \nmove 1 2\n# after\n";
  ASSERT_FALSE(ParseDemo(text, demo));
  ASSERT_EQ(demo.entries.size(), 3u);
  EXPECT_EQ(demo.entries[0].line, 5);
  EXPECT_EQ(demo.entries[1].time_us, 1'000'000u);
  EXPECT_EQ(demo.entries[2].line, 7);
}

TEST(DemoFileTest, AHeaderAloneIsAnEmptyDemo) {
  Demo demo;
  ASSERT_FALSE(ParseDemo(kHeader, demo));
  EXPECT_TRUE(demo.entries.empty());
  EXPECT_EQ(demo.endMicros(), 0u);
}

// A recording stopped by a full disk ends in the middle of a line, or of a frame and its wait
// written together: the demo is what comes before, as for a killed recording.
TEST(DemoFileTest, ADemoCutMidLineIsValidUpToItsLastWholeLine) {
  struct Case {
    std::string name, tail;
    size_t entries;
    std::string last;  // the last entry kept
  };
  const std::string ok = "clock 100\nwait 0.5 - 0.228571\nmove 3 4\n";
  const Case cases[] = {
      {"a wait cut", "wait 1.2", 3, "move 3 4"},
      {"an event cut", "wait 1 - -\nmo", 4, "wait 1.000000 - -"},
      {"a frame cut", "frame 0123456789ab", 3, "move 3 4"},
      {"cut in the wait after a frame", "frame 0123456789abcdef\nwait 1.", 3, "move 3 4"},
      {"cut after a frame and its wait", "frame 0123456789abcdef\nwait 1 - -\ndown", 5,
       "wait 1.000000 - -"},
      {"a lone byte", "w", 3, "move 3 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo;
    const std::optional<DemoError> error = ParseDemo(kHeader + ok + c.tail, demo);
    ASSERT_FALSE(error) << error->line << ": " << error->message;
    ASSERT_EQ(demo.entries.size(), c.entries);
    EXPECT_EQ(FormatEntry(demo.entries.back()), c.last);
  }
}

TEST(DemoFileTest, DamagedFilesAreRefusedAtTheirLine) {
  struct Case {
    std::string name, text;
    int line;
    std::string says;
  };
  const std::string ok = "clock 100\nwait 0.5 - 0.228571\nmove 3 4\n";
  const Case cases[] = {
      {"empty", "", 1, "empty"},
      {"not a demo", "hello\n", 1, "not a demo"},
      {"binary", std::string("\x89PNG\r\n", 6), 1, "not text"},
      {"no version", "zephorandule-demo\nprogram 1\n", 1, "VERSION"},
      {"a newer version", "zephorandule-demo 3\nprogram 1\n", 1,
       "format version 3; this program reads versions 1 to 2"},
      {"version 0", "zephorandule-demo 0\nprogram 1\n", 1,
       "format version 0; this program reads versions 1 to 2"},
      {"version a word", "zephorandule-demo two\nprogram 1\n", 1, "VERSION a whole number"},
      {"a damaged magic word", "zephorandule-dem0 2\nprogram 1\n", 1,
       "not a demo: the first line must be 'zephorandule-demo 2'"},
      {"no program line", "zephorandule-demo 1\n", 2, "'program VERSION'"},
      {"bad program line", "zephorandule-demo 1\nprogramme 1\n", 2, "'program VERSION'"},
      {"truncated header", "zephorandule-demo 1\nprog", 2, "cut short"},
      {"truncated first line", "zephorandule-de", 1, "cut short"},
      {"unknown word", kHeader + ok + "jump 1 2\n", 6, "unknown entry 'jump'"},
      {"too few fields", kHeader + ok + "move 3\n", 6, "'move X Y'"},
      {"too many fields", kHeader + ok + "handoff now\n", 6, "'handoff'"},
      {"clock not a number", kHeader + "clock noon\n", 3, "time of day"},
      {"clock a day", kHeader + "clock 86400\n", 3, "below 86400"},
      {"clock negative", kHeader + "clock -1\n", 3, "time of day"},
      {"time with seven decimals", kHeader + "wait 1.1234567 - -\n", 3, "six decimals"},
      {"time negative", kHeader + "wait -1 - -\n", 3, "six decimals"},
      {"time a dash", kHeader + "wait - - -\n", 3, "six decimals"},
      {"deadline word", kHeader + "wait 1 never -\n", 3, "deadline"},
      {"time backwards", kHeader + ok + "wait 0.4 - -\n", 6, "backwards: 0.400000 after 0.500000"},
      {"event before a wait", kHeader + "move 1 1\n", 3, "no wait comes before it"},
      {"event after a clock", kHeader + ok + "clock 5\ndown 0\n", 7, "follows 'clock 5'"},
      {"move out of range", kHeader + ok + "move 40000 1\n", 6, "-32768 to 32767"},
      {"button 2", kHeader + ok + "down 2\n", 6, "0 (left) or 1 (right)"},
      {"key 256", kHeader + ok + "key 256 0\n", 6, "0 to 255"},
      {"key letters", kHeader + ok + "key a 0\n", 6, "0 to 255"},
      {"hash short", kHeader + ok + "frame 1234\nwait 1 - -\n", 6, "16 lowercase hex"},
      {"hash upper case", kHeader + ok + "frame 0123456789ABCDEF\nwait 1 - -\n", 6,
       "16 lowercase hex"},
      {"frame before a clock", kHeader + ok + "frame 0123456789abcdef\nclock 1\n", 7,
       "right before a wait"},
      {"frame at the end", kHeader + ok + "frame 0123456789abcdef\n", 6, "file ends after it"},
      {"exit 256", kHeader + ok + "exit 256\n", 6, "0 to 255"},
      {"after the exit", kHeader + ok + "exit 0\nwait 2 - -\n", 7,
       "end of the recording on line 6"},
      {"after the hand-off", kHeader + ok + "handoff\nclock 1\n", 7,
       "end of the recording on line 6"},
      {"long line", kHeader + "# " + std::string(250, 'x') + "\n", 3, "longer than 200"},
      {"control byte", kHeader + ok + "move 1\x07 2\n", 6, "byte 0x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo;
    const std::optional<DemoError> error = ParseDemo(c.text, demo);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, c.line) << error->message;
    EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
    EXPECT_EQ(error->message.find('\n'), std::string::npos) << "one line";
  }
}

// Both formats' hashes see every pixel, the size, and (the rows' hashes being combined in
// order) where a row is.
TEST(DemoFileTest, TheHashSeesEveryPixelTheSizeAndTheOrderOfRows) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    std::vector<uint32_t> a(640 * 480, 0x0000AA);
    for (size_t y = 0; y < 480; ++y) a[y * 640] = static_cast<uint32_t>(y);  // rows differ
    const uint64_t base = FrameHash(Frame{640, 480, a.data()}, version);
    EXPECT_EQ(base, FrameHash(Frame{640, 480, a.data()}, version));
    for (size_t i : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{639},
                     size_t{640 * 240 + 320}, a.size() - 1}) {
      std::vector<uint32_t> b = a;
      b[i] = 0x0000AB;
      EXPECT_NE(FrameHash(Frame{640, 480, b.data()}, version), base) << i;
    }
    std::vector<uint32_t> top_byte = a;  // 0xRRGGBB: the top byte is not the picture's
    top_byte[5] |= 0xFF000000;
    EXPECT_EQ(FrameHash(Frame{640, 480, top_byte.data()}, version), base);
    std::vector<uint32_t> swapped = a;  // rows 3 and 4 change places
    std::swap_ranges(swapped.begin() + 3 * 640, swapped.begin() + 4 * 640,
                     swapped.begin() + 4 * 640);
    EXPECT_NE(FrameHash(Frame{640, 480, swapped.data()}, version), base);
    std::vector<uint32_t> spans = a;  // two spans of a row change places
    spans[7 * 640 + 1] = 0x77;
    std::swap_ranges(spans.begin() + 7 * 640, spans.begin() + 7 * 640 + 64,
                     spans.begin() + 7 * 640 + 64);
    std::vector<uint32_t> spans_unswapped = a;
    spans_unswapped[7 * 640 + 1] = 0x77;
    EXPECT_NE(FrameHash(Frame{640, 480, spans.data()}, version),
              FrameHash(Frame{640, 480, spans_unswapped.data()}, version));
    std::vector<uint32_t> pairs = a;  // two pixel pairs of one row change places
    std::swap(pairs[100], pairs[102]);
    std::swap(pairs[101], pairs[103]);
    pairs[100] = 1;
    std::swap(pairs[100], pairs[102]);
    EXPECT_NE(FrameHash(Frame{640, 480, pairs.data()}, version), base);
    EXPECT_NE(FrameHash(Frame{480, 640, a.data()}, version), base) << "same pixels, other shape";
    EXPECT_NE(FrameHash(Frame{0, 0, nullptr}, version), base);
  }
  // The two formats hash differently, and a format without a hash of its own has the newest.
  const std::vector<uint32_t> a(8 * 3, 0x123456);
  EXPECT_NE(FrameHash(Frame{8, 3, a.data()}, 1), FrameHash(Frame{8, 3, a.data()}, 2));
  EXPECT_EQ(FrameHash(Frame{8, 3, a.data()}), FrameHash(Frame{8, 3, a.data()}, kDemoFormatVersion));
}

// A picture whose pixels and changed band a test sets.
class FakePicture final : public Picture {
 public:
  FakePicture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {}
  RowBand changed() const override { return band; }
  Frame Pixels() override { return Frame{width, height, pixels.data()}; }
  void FillRows(int first, int last, uint32_t colour) {
    for (int y = first; y <= last; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y * width + x)] = colour;
    band = RowBand{first, last};
  }
  int width, height;
  std::vector<uint32_t> pixels;
  RowBand band{0, -1};
};

TEST(DemoFileTest, TheKeptPictureCopiesTheChangedRowsOnly) {
  FakePicture p(4, 6);
  p.FillRows(0, 5, 0x111111);
  KeptPicture kept;
  EXPECT_TRUE(kept.empty());
  kept.Take(p);
  EXPECT_EQ(kept.hash(1), FrameHash(p.Pixels(), 1));
  EXPECT_EQ(kept.hash(2), FrameHash(p.Pixels(), 2));
  // Rows 2..3 change and say so; row 5 changes without being in the band: not taken, as a
  // host showing only the band would not show it either.
  p.FillRows(5, 5, 0x333333);
  p.FillRows(2, 3, 0x222222);
  kept.Take(p);
  const Frame f = kept.frame();
  EXPECT_EQ(f.pixels[2 * 4], 0x222222u);
  EXPECT_EQ(f.pixels[3 * 4 + 3], 0x222222u);
  EXPECT_EQ(f.pixels[1 * 4], 0x111111u);
  EXPECT_EQ(f.pixels[5 * 4], 0x111111u);
  // A new size is taken whole, whatever the band says.
  FakePicture q(3, 2);
  q.FillRows(0, 1, 0x444444);
  q.band = RowBand{1, 1};
  kept.Take(q);
  EXPECT_EQ(kept.frame().width, 3);
  EXPECT_EQ(kept.hash(1), FrameHash(q.Pixels(), 1));
  EXPECT_EQ(kept.hash(2), FrameHash(q.Pixels(), 2));
}

// A picture that says which rectangle changed. Held, it keeps a copy of its own that each Hold
// updates in the changed rectangle only, as the machine's does.
class AreaPicture final : public Picture {
 public:
  AreaPicture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {}
  RowBand changed() const override { return area.rows(); }
  Rect changedArea() const override { return area; }
  Frame Pixels() override { return Frame{width, height, pixels.data()}; }
  Frame Hold() override {
    const Rect in = held.empty() ? Rect{0, 0, width - 1, height - 1} : area.Clipped(width, height);
    held.resize(pixels.size());
    for (int y = in.top; y <= in.bottom && !in.empty(); ++y)
      for (int x = in.left; x <= in.right; ++x)
        held[static_cast<size_t>(y * width + x)] = pixels[static_cast<size_t>(y * width + x)];
    return Frame{width, height, nullptr};
  }
  void HeldPixels(int x, int y, int count, uint32_t* out) override {
    ++held_reads;
    std::copy_n(held.begin() + y * width + x, count, out);
  }
  int width, height;
  std::vector<uint32_t> pixels, held;
  Rect area;
  int held_reads = 0;
};

// Rectangles of random places and sizes, some reaching past the picture, each changed and
// taken (or held), one format's hash or the other's asked after some of them, of the kept
// picture or of a copy of it: the kept picture is the picture wherever the rectangles said,
// and each hash (worked out again only from what was taken since that format's last) is
// always FrameHash of the kept pixels worked out whole. Pictures of an odd width, a width the
// hash's lanes share evenly, one of spans and a short last span, and the game's.
TEST(DemoFileTest, TheKeptPictureTakesChangedRectanglesAndHashesAsAWholeHashWould) {
  for (const bool held : {false, true}) {
    for (const auto& [width, height, steps] :
         {std::tuple{37, 29, 2000}, std::tuple{16, 9, 500}, std::tuple{130, 12, 800},
          std::tuple{640, 480, 150}}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) +
                   (held ? " held" : " taken"));
      std::mt19937 rng(77);
      auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      AreaPicture p(width, height);
      p.area = Rect{0, 0, width - 1, height - 1};
      KeptPicture kept;
      const auto keep = [&] { held ? kept.Hold(p) : kept.Take(p); };
      keep();
      std::vector<uint32_t> shown = p.pixels;  // what a host updating the rectangles shows
      for (int step = 0; step < steps; ++step) {
        const int l = any(-5, width + 3), t = any(-5, height + 3);
        const int most = std::max(12, width / 4);
        const Rect area{l, t, l + any(0, most), t + any(0, most)};
        const auto colour = static_cast<uint32_t>(any(0, 15) * 0x111111);
        for (int y = 0; y < p.height; ++y) {
          for (int x = 0; x < p.width; ++x) {
            const bool inside =
                x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
            const auto i = static_cast<size_t>(y * p.width + x);
            if (inside) shown[i] = colour;
            // Outside the rectangle the picture changes too, unannounced: never taken.
            p.pixels[i] = inside ? colour : static_cast<uint32_t>(step);
          }
        }
        p.area = area;
        keep();
        const int ask = any(0, 7);
        if (ask == 0) {  // a copy, its hashes stale where the kept picture's are
          KeptPicture copy = kept;
          const int version = any(1, 2);
          ASSERT_EQ(copy.hash(version), FrameHash(Frame{p.width, p.height, shown.data()}, version))
              << "a copy at step " << step << ", version " << version;
        } else if (ask == 1) {  // the kept picture's hash, its frame() not asked
          const int version = any(1, 2);
          ASSERT_EQ(kept.hash(version), FrameHash(Frame{p.width, p.height, shown.data()}, version))
              << "step " << step << ", version " << version;
        } else if (ask == 2 || step == steps - 1) {
          const Frame f = kept.frame();
          ASSERT_TRUE(std::equal(shown.begin(), shown.end(), f.pixels)) << "step " << step;
          const int version = step == steps - 1 ? 2 : any(1, 2);
          ASSERT_EQ(kept.hash(version), FrameHash(Frame{p.width, p.height, shown.data()}, version))
              << "step " << step << ", version " << version;
        }
      }
      EXPECT_EQ(p.held_reads > 0, held) << "read from the hold only when held";
    }
  }
}

// Lent, the picture's own pixels are read in place (what the headless replay does); a copy of
// a lent picture, or one kept, has pixels of its own that the picture's next changes leave as
// they were; taking again after lending goes on from the kept copy.
TEST(DemoFileTest, ALentPictureIsReadInPlaceUntilKept) {
  AreaPicture p(20, 10);
  std::fill(p.pixels.begin(), p.pixels.end(), 0x101010u);
  p.area = Rect{0, 0, 19, 9};
  KeptPicture lent;
  lent.Lend(p);
  EXPECT_EQ(lent.frame().pixels, p.pixels.data()) << "no copy";
  const std::vector<uint32_t> first = p.pixels;
  EXPECT_EQ(lent.hash(2), FrameHash(Frame{20, 10, first.data()}, 2));
  EXPECT_EQ(lent.hash(1), FrameHash(Frame{20, 10, first.data()}, 1));
  const KeptPicture copy = lent;
  p.pixels[3 * 20 + 4] = 0xABCDEF;  // a change, announced
  p.area = Rect{4, 3, 4, 3};
  lent.Lend(p);
  EXPECT_EQ(lent.hash(2), FrameHash(Frame{20, 10, p.pixels.data()}, 2));
  EXPECT_EQ(lent.hash(1), FrameHash(Frame{20, 10, p.pixels.data()}, 1));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), copy.frame().pixels)) << "the copy's own";
  lent.Keep();
  const std::vector<uint32_t> kept = p.pixels;
  EXPECT_NE(lent.frame().pixels, p.pixels.data());
  std::fill(p.pixels.begin(), p.pixels.end(), 0x202020u);  // the machine's pixels go on
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), lent.frame().pixels));
  EXPECT_EQ(lent.hash(2), FrameHash(Frame{20, 10, kept.data()}, 2));
  p.area = Rect{0, 0, 1, 1};  // taken into the kept copy: only that rectangle changes
  lent.Take(p);
  std::vector<uint32_t> shown = kept;
  for (const size_t i : {size_t{0}, size_t{1}, size_t{20}, size_t{21}}) shown[i] = 0x202020u;
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), lent.frame().pixels));
  EXPECT_EQ(lent.hash(2), FrameHash(Frame{20, 10, shown.data()}, 2));
}

}  // namespace
}  // namespace zp
