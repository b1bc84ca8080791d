// Tests of the window's timing log: which lines reach the file when, and what a wait may sleep.
#include "host/sdl/timing_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace zp {
namespace {

// Checks a log that keeps its lines in memory and writes them to its file later: when the oldest
// is due, when asked, on closing, or when too many pile up. The fixture opens the log on a fresh
// temporary file and reads that file back by its path, so a check sees what was written and not
// what is still kept. Times are plain microsecond arguments, so no test waits for a clock. The
// sleep cases depend on the same due time, since a wait must end early enough for kept lines to be
// written.
constexpr uint64_t kDue = TimingLog::kWriteEveryUs;

class TimingLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zp_timing_log_XXXXXX";
    // mkstemp creates the file and so reserves the name; its descriptor is closed because the log
    // opens the file again by path.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    ASSERT_TRUE(log_.Open(path_.c_str()));
  }
  void TearDown() override {
    // This is a second Close for a test that has already closed the log, so repeating it must do
    // no harm.
    log_.Close();
    unlink(path_.c_str());
  }
  // What the file holds now.
  std::string File() const {
    std::ifstream in(path_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string path_;
  TimingLog log_;
};

TEST_F(TimingLogTest, LinesReachTheFileOnlyWhenDueOrAskedFor) {
  log_.Add("a\n", 1000);
  log_.Add("b\n", 2000);
  EXPECT_EQ(File(), "") << "kept, not written at every line";
  EXPECT_FALSE(log_.WriteIfDue(1000 + kDue - 1));
  EXPECT_EQ(File(), "");
  // Counted from the line added at 2000, nothing would be due for another 1000 us, so this moment
  // tells the oldest line from the newest.
  EXPECT_TRUE(log_.WriteIfDue(1000 + kDue)) << "due from the oldest kept line";
  EXPECT_EQ(File(), "a\nb\n");
  EXPECT_FALSE(log_.WriteIfDue(10 * kDue)) << "nothing kept";
  log_.Add("c\n", 10 * kDue);
  log_.Add("first present\n", 10 * kDue + 1, true);
  EXPECT_EQ(File(), "a\nb\nc\nfirst present\n") << "at once, with what was kept";
  log_.Add("d\n", 11 * kDue);
  log_.Flush();
  EXPECT_EQ(File(), "a\nb\nc\nfirst present\nd\n");
  log_.Add("e\n", 12 * kDue);
  log_.Close();
  EXPECT_EQ(File(), "a\nb\nc\nfirst present\nd\ne\n") << "Close writes what was kept";
  log_.Add("after close\n", 13 * kDue, true);
  EXPECT_EQ(File(), "a\nb\nc\nfirst present\nd\ne\n");
}

TEST_F(TimingLogTest, AWaitSleepsNoLongerThanTheKeptLinesMayWait) {
  struct Case {
    const char* what;
    bool kept;        // a line kept at 1000
    uint64_t now_us;  // the wait's start
    int timeout_ms;   // what the wait would sleep
    int want_ms;      // what it may sleep
    bool written;     // the line written by then
  };
  // Worked for the cut timeout: the line kept at 1000 is due 250 ms later, at 251,000; a wait from
  // 101,000 has 150,000 us left, so 500 ms becomes 150. With 1 us left the answer is 1 ms, as 0
  // would wake the caller before the line is due. A timeout of -1 means no limit.
  const Case cases[] = {
      {"nothing kept: any sleep", false, 5000, -1, -1, false},
      {"nothing kept: its own timeout", false, 5000, 7, 7, false},
      {"kept: woken when due", true, 1000, -1, 250, false},
      {"kept: due in part of a ms, rounded up", true, 1000 + kDue - 1, -1, 1, false},
      {"kept: a shorter timeout stays", true, 1000, 20, 20, false},
      {"kept: a longer timeout is cut", true, 101'000, 500, 150, false},
      {"due: written, any sleep then", true, 1000 + kDue, -1, -1, true},
      {"long overdue: written, its own timeout", true, 50 * kDue, 30, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(log_.Open(path_.c_str()));  // truncated, nothing kept
    if (c.kept) log_.Add("line\n", 1000);
    // The call itself writes a line that is due, so the file and the kept text are looked at after
    // it.
    EXPECT_EQ(log_.SleepLimitMs(c.now_us, c.timeout_ms), c.want_ms);
    EXPECT_EQ(File(), c.written ? "line\n" : "");
    EXPECT_EQ(log_.kept().empty(), c.written || !c.kept);
  }
}

TEST_F(TimingLogTest, APileOfLinesIsWrittenBeforeItGrowsPastItsBound) {
  const std::string line(100, 'x');
  size_t added = 0;
  for (uint64_t t = 0; added < 3 * TimingLog::kMaxKeptBytes; ++t, added += line.size() + 1) {
    log_.Add((line + "\n").c_str(), 1000 + t);  // never due
    ASSERT_LT(log_.kept().size(), TimingLog::kMaxKeptBytes);
  }
  // At least three bounds' worth was added and less than one is still kept, so more than two must
  // be in the file.
  EXPECT_GT(File().size(), 2 * TimingLog::kMaxKeptBytes);
  log_.Flush();
  EXPECT_EQ(File().size(), added);
}

TEST_F(TimingLogTest, NumberLinesReadAsPrintfWritesThem) {
  std::mt19937_64 random(22);
  std::string want;
  // LLONG_MIN has no positive counterpart in long long, so a conversion that simply negates it
  // would overflow.
  const long long edges[] = {0, 1, -1, 9, 10, 99, 100, LLONG_MAX, LLONG_MIN, 1798209094689389};
  for (int i = 0; i < 300; ++i) {
    long long n[3];
    for (long long& v : n) {
      const int kind = static_cast<int>(random() % 3);
      v = kind == 0   ? edges[random() % std::size(edges)]
          : kind == 1 ? static_cast<long long>(random() % 100000)
                      : static_cast<long long>(random());
    }
    log_.AddNumbers("present", {n[0], n[1], n[2]}, 1000);
    // The longest line takes 71 characters: the word's 7, three times a space and 20 characters,
    // and the newline.
    char line[128];
    std::snprintf(line, sizeof line, "present %lld %lld %lld\n", n[0], n[1], n[2]);
    want += line;
  }
  log_.AddNumbers("word", {}, 1000);
  want += "word\n";
  log_.Flush();
  EXPECT_EQ(File(), want);
}

// Open fails because the folder does not exist, and the calls after it must neither keep a line
// nor shorten a sleep.
TEST(TimingLogClosed, EveryCallIsANoOpWithoutAFile) {
  TimingLog log;
  EXPECT_FALSE(log.Open("/nonexistent-folder/zp/timing"));
  EXPECT_FALSE(log.open());
  log.Add("line\n", 1, true);
  EXPECT_TRUE(log.kept().empty());
  EXPECT_EQ(log.SleepLimitMs(1, -1), -1);
  EXPECT_FALSE(log.WriteIfDue(10 * kDue));
  log.Flush();
  log.Close();
}

}  // namespace
}  // namespace zp
