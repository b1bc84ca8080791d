// The window's screenshots: the folder chosen, the timestamped names, and the file's pixels and
// shape read back from the PNG.
#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sdl/screenshot.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

// Gives each test a new empty directory and removes it with all it holds afterwards, so file names
// taken in one test cannot change the names another gets.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char tmpl[] = "/tmp/zp-shot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A PNG file read back: its size, its pixels as 0xRRGGBB and its pHYs (0 when it has none).
struct ReadBack {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  png_uint_32 x_per_unit = 0, y_per_unit = 0;
};
// Returns false when the file does not open, libpng reports an error or the format is not 8-bit
// RGB. Pixels are appended, so `out` must start empty; after a failure it may be partly filled.
bool Read(const std::string& path, ReadBack& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this branch frees the reader and closes the
  // file for every failure after the open.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.w = static_cast<int>(png_get_image_width(png, info));
  out.h = static_cast<int>(png_get_image_height(png, info));
  // A wrong format leaves by the same jump as libpng's own errors and shares their cleanup.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8)
    longjmp(png_jmpbuf(png), 1);
  int unit = 0;
  // Without a pHYs chunk the call leaves its outputs alone, so the zeros of ReadBack stand for
  // "none".
  png_get_pHYs(png, info, &out.x_per_unit, &out.y_per_unit, &unit);
  std::vector<png_byte> row(static_cast<size_t>(out.w) * 3);
  for (int y = 0; y < out.h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (size_t x = 0; x < static_cast<size_t>(out.w); ++x)
      out.pixels.push_back(static_cast<uint32_t>(row[3 * x]) << 16 |
                           static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x + 2]);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// A fixed time whose day, hour, minute and second have one digit each, so the names show the zero
// padding: 20261203-070809. tm counts years from 1900 and months from 0.
std::tm Moment() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;  // December
  t.tm_mday = 3;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

TEST_F(ScreenshotTest, TheFolderIsThePicturesFolderElseHomesElseHere) {
  const fs::path home_with = dir_ / "home-with", home_without = dir_ / "home-without";
  fs::create_directories(home_with / "Pictures");
  fs::create_directories(home_without);
  const std::string xdg = (dir_ / "xdg" / "pics").string();
  struct Case {
    const char* what;
    const char* xdg;
    std::string home;
    std::string want;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR, made when missing", xdg.c_str(), home_with.string(), xdg},
      {"an empty XDG_PICTURES_DIR counts as unset", "", home_with.string(),
       (home_with / "Pictures").string()},
      {"HOME/Pictures", nullptr, home_with.string(), (home_with / "Pictures").string()},
      {"HOME without Pictures: here", nullptr, home_without.string(), "."},
      {"nothing set: here", nullptr, "", "."},
  };
  for (const Case& c : cases) {
    // An empty `home` in the table is passed as null, which stands for HOME not being set.
    EXPECT_EQ(PicturesFolder(c.xdg, c.home.empty() ? nullptr : c.home.c_str()), c.want) << c.what;
  }
  // Neither "xdg" nor "pics" was made by the test, so both levels must come from the first case.
  EXPECT_TRUE(fs::is_directory(xdg));
}

TEST_F(ScreenshotTest, NamesCarryTheLocalTimeAndANumberWhenTaken) {
  EXPECT_EQ(ScreenshotName(Moment()), "zephorandule-20261203-070809.png");
  EXPECT_EQ(ScreenshotName(Moment(), 2), "zephorandule-20261203-070809-2.png");
}

TEST_F(ScreenshotTest, TheFileHoldsThePictureAsShownAndTheTextScreenItsShape) {
  struct Case {
    int w, h;
    png_uint_32 x_per_unit, y_per_unit;  // 0: square pixels, no pHYs
  };
  // Both pictures are saved with the same Moment into the same folder, which forces the name clash
  // checked at the end. For the text screen, 720/27 to 400/20 is 26.67 to 20, the 4:3 shape.
  for (const Case c : {Case{640, 480, 0, 0}, Case{720, 400, 27, 20}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint32_t> picture(static_cast<size_t>(c.w * c.h));
    // An odd multiplier gives each index its own 24-bit value for pictures this small, so swapped
    // channels or shifted rows cannot pass. The top byte is cleared because an RGB file has no
    // room for it.
    for (size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    std::string error;
    const std::string path =
        SaveScreenshot(picture.data(), c.w, c.h, dir_.string(), Moment(), error);
    ASSERT_FALSE(path.empty()) << error;
    ReadBack got;
    ASSERT_TRUE(Read(path, got)) << path;
    EXPECT_EQ(got.w, c.w);
    EXPECT_EQ(got.h, c.h);
    EXPECT_TRUE(got.pixels == picture) << "the pixels as given";
    EXPECT_EQ(got.x_per_unit, c.x_per_unit);
    EXPECT_EQ(got.y_per_unit, c.y_per_unit);
  }
  // Both in the same second: the second file got the next name.
  EXPECT_TRUE(fs::exists(dir_ / "zephorandule-20261203-070809.png"));
  EXPECT_TRUE(fs::exists(dir_ / "zephorandule-20261203-070809-2.png"));
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenGivesAReasonAndNoFile) {
  const uint32_t pixel = 0xFFFFFF;
  std::string error;
  // The parent is missing as well as the folder itself, and the reason must name the path.
  EXPECT_EQ(SaveScreenshot(&pixel, 1, 1, (dir_ / "missing" / "deeper").string(), Moment(), error),
            "");
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  // Emptied so that the reason found below can only come from the second call.
  error.clear();
  EXPECT_EQ(SaveScreenshot(nullptr, 0, 0, dir_.string(), Moment(), error), "");
  EXPECT_FALSE(error.empty());
  // Covers both calls: no partial file is left, and the folder "missing" was not made on the way.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A pictures folder that cannot be made because its file system is read-only says so, not
// "No such file or directory". The read-only file system is a tmpfs mounted read-only in a
// mount namespace of a child of its own (skipped where the system allows none).
TEST_F(ScreenshotTest, AFolderOnAReadOnlyFileSystemSaysSo) {
  // The child sends its result as text through this pipe: a "skip:" reason or the error of
  // SaveScreenshot.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Read before unshare, since inside the new user namespace the ids show as unmapped until the
  // maps are written.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // The namespaces and the mount belong to the child alone and go away when it exits.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    auto say = [&](const std::string& text) {
      ssize_t ignored = write(fds[1], text.data(), text.size());
      (void)ignored;
      // Ends the child at once, so no line after a say() runs, and neither the fixture's TearDown
      // nor the test runner's exit work happens twice.
      _exit(0);
    };
    auto put = [](const char* file, const std::string& text) {
      FILE* f = std::fopen(file, "w");
      if (f == nullptr) return false;
      const bool ok = std::fputs(text.c_str(), f) >= 0;
      return std::fclose(f) == 0 && ok;
    };
    // The new user namespace is what lets an ordinary user mount inside the new mount namespace.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("skip: no user and mount namespace");
    // Must come before gid_map: the kernel refuses that write from an unprivileged process while
    // setgroups is allowed. The result is not looked at, as a failure that matters shows in the
    // gid_map write.
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      say("skip: no id map");
    // Mounts are made private first, so that the tmpfs does not spread to the parent's namespace
    // and cover its directory.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("zp-ro", dir_.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
      say("skip: no read-only mount");
    const uint32_t pixel = 0xFFFFFF;
    std::string error;
    SaveScreenshot(&pixel, 1, 1, (dir_ / "Pictures").string(), Moment(), error);
    say(error);
  }
  // While the parent holds a write end open, the loop below would never see the end of the pipe.
  close(fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Reaps the child. Its status is not checked because the text it sent decides the outcome, and
  // an empty text fails the test.
  waitpid(pid, &status, 0);
  if (said.rfind("skip:", 0) == 0) GTEST_SKIP() << said;
  EXPECT_NE(said.find("cannot make the folder " + (dir_ / "Pictures").string() +
                      ": Read-only file system"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace zp
