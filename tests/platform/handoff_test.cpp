// Handing over to the launcher: where it is looked for, what it receives, and the error report.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/headless_rig.h"
#include "platform/machine.h"
#include "platform/services.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A temporary directory to run in, left again (and removed) at the end.
class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/zp-handoff-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // A launcher script that records what it was given.
  void WriteLauncher(const std::string& name, bool executable = true) {
    fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$BIOS_ICA\" \"$0\" \"$#\" > \""
                     << (dir_ / "record").string() << "\"\nexit 0\n";
    fs::permissions(
        p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  // Runs StartProgram("menu") in a child process; returns its exit status (-1 on a signal):
  // 40 + the status it threw, or the launcher's own. A report leaves the files "screen" (the
  // screen's text) and "host" behind.
  int HandOffInChild() {
    pid_t pid = fork();
    if (pid == 0) {
      alarm(20);  // a hand-off that hangs fails the test rather than hanging it
      HeadlessRig rig;
      rig.machine.display().EnterTextMode();
      rig.host.At(1).Key('k');  // answers the error report, if any
      PokeByte(0x40, 0xF0, 9);
      int code = 98;
      try {
        StartProgram("menu");
      } catch (const ProgramExit& e) {
        code = 40 + e.status;
      } catch (...) {
        code = 99;
      }
      // What the report left, and how the host was left, for the parent to read.
      std::ofstream(dir_ / "screen") << ScreenText(rig.machine.display());
      std::ofstream(dir_ / "host") << "exec tried " << rig.host.handOffsPrepared();
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the error report leaves on the text screen, rows joined by newlines.
  std::string ScreenText(const Display& d) {
    std::string s;
    for (int r = 1; r <= kTextRows; ++r) {
      for (int c = 1; c <= kTextColumns; ++c) s += static_cast<char>(d.cell(r, c).ch);
      s += '\n';
    }
    return s;
  }
  // The same rows run together, so that a message wrapped at the end of a row reads whole.
  static std::string Unwrapped(std::string screen) {
    screen.erase(std::remove(screen.begin(), screen.end(), '\n'), screen.end());
    return screen;
  }

  fs::path old_, dir_;
};

TEST_F(HandOffTest, LauncherReplacesTheProgramAndGetsTheCommunicationArea) {
  WriteLauncher("menu");
  EXPECT_EQ(HandOffInChild(), 0) << "the launcher's own status";
  std::string record = ReadFile(dir_ / "record");
  EXPECT_EQ(record, "09" + std::string(30, '0') + "\n./menu\n0\n");
}

TEST_F(HandOffTest, ExeNameIsMatchedWithoutRegardToCase) {
  for (const char* name : {"MENU.EXE", "Menu.Exe", "menu.exe"}) {
    fs::remove_all(dir_ / "record");
    for (auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    WriteLauncher(name);
    EXPECT_EQ(HandOffInChild(), 0) << name;
    EXPECT_EQ(ReadFile(dir_ / "record").substr(0, 3), "090") << name;
  }
}

TEST_F(HandOffTest, PathIsNeverSearched) {
  fs::create_directory(dir_ / "bin");
  fs::current_path(dir_ / "bin");
  WriteLauncher("bin/menu");
  fs::current_path(dir_);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir_ / "bin").c_str(), 1);
  int status = HandOffInChild();
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(status, 41) << "not found: the error report, then status 1";
  EXPECT_FALSE(fs::exists(dir_ / "record"));
}

TEST_F(HandOffTest, MissingLauncherReportsAndEndsOnAKey) {
  HeadlessRig rig;
  rig.machine.display().EnterTextMode();
  PlaceCursor(11, 14);
  WriteLine("ZEPHORANDULE");
  rig.host.At(5).Key('x');
  int status = -1;
  try {
    StartProgram("menu");
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NEAR(rig.host.nowSeconds(), 5.0, 1e-6) << "waits for the key";
  std::string screen = ScreenText(rig.machine.display());
  EXPECT_NE(screen.find("ZEPHORANDULE"), std::string::npos) << "written over what was there";
  size_t msg = screen.find("File not found");
  ASSERT_NE(msg, std::string::npos) << screen;
  size_t hit = screen.find("Hit any key to return to system");
  ASSERT_NE(hit, std::string::npos) << screen;
  EXPECT_GT(hit, msg);
  EXPECT_EQ(rig.host.handOffsPrepared(), 0) << "nothing to exec";
}

void Abandon() { throw std::runtime_error("no check point lies in the report's wait"); }

TEST_F(HandOffTest, ReportWaitsForTheKeyWhateverTheTimerDoes) {
  // Esc while carrying leaves the inactivity timer armed; its expiry must neither end nor
  // busy-spin the report's wait.
  HeadlessRig rig;
  rig.machine.display().EnterGraphicsMode();
  ArmTimer(60, Abandon);
  rig.host.At(100).Key('k');
  EXPECT_THROW(StartProgram("menu"), ProgramExit);
  EXPECT_NEAR(rig.host.nowSeconds(), 100.0, 1e-6);
  EXPECT_LT(rig.host.waits(), 5) << "the wait jumps to the key instead of spinning";
}

// A file "menu" that looks startable but is not, with the reason the report must give.
struct BadLauncher {
  const char* what;
  std::string content;  // the file's bytes; "" with dir = true: a directory
  bool executable;
  bool dir;
  const char* reason;  // a part of the report's first line
  bool fifo = false;   // a named pipe (nobody writes to it) instead of a file
};

// A minimal 64-bit little-endian ELF header of an executable for `machine`.
std::string ElfHeader(unsigned machine) {
  std::string h(64, '\0');
  h.replace(0, 4,
            "\x7F"
            "ELF");
  h[4] = 2;   // 64-bit
  h[5] = 1;   // little-endian
  h[6] = 1;   // version
  h[16] = 2;  // executable
  h[18] = static_cast<char>(machine & 0xFF);
  h[19] = static_cast<char>(machine >> 8);
  h[20] = 1;
  return h;
}

TEST_F(HandOffTest, AStartThatFailsIsReportedWithItsTrueReason) {
#if defined(__x86_64__)
  constexpr unsigned other_machine = 183;  // AArch64
#else
  constexpr unsigned other_machine = 62;  // x86-64
#endif
  const BadLauncher cases[] = {
      {"a script with CRLF line ends", "#!/bin/sh\r\nexit 0\r\n", true, false, "carriage return"},
      {"a #! naming a missing interpreter", "#!/nonexistent/zp-shell\nexit 0\n", true, false,
       "Interpreter not found: /nonexistent/zp-shell"},
      {"a #! naming a directory", "#!/tmp\nexit 0\n", true, false,
       "its interpreter is a directory: /tmp"},
      {"an ELF file for another machine", ElfHeader(other_machine), true, false,
       "for another machine"},
      {"an ELF file with garbage after its magic",
       "\x7F"
       "ELF garbage, not a header at all",
       true, false, "damaged ELF header"},
      {"a text file", "just text\n", true, false, "neither a program nor a #! script"},
      {"a file that is not executable", "#!/bin/sh\nexit 0\n", false, false,
       "Permission denied: not executable"},
      {"a directory", "", true, true, "Permission denied: it is a directory"},
      {"a named pipe nobody writes to", "", true, false, "Permission denied: not a regular file",
       true},
      {"a #! line longer than the system reads", "#!/" + std::string(300, 'x') + "\n", true, false,
       "Bad #! line: longer than the 255 characters"},
  };
  for (const BadLauncher& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    if (c.dir) {
      fs::create_directory(dir_ / "menu");
    } else if (c.fifo) {
      ASSERT_EQ(mkfifo((dir_ / "menu").c_str(), 0700), 0);
    } else {
      std::ofstream(dir_ / "menu", std::ios::binary) << c.content;
      fs::permissions(dir_ / "menu", c.executable ? fs::perms::owner_all
                                                  : fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(HandOffInChild(), 41) << "the report, then status 1 on the key";
    const std::string screen = Unwrapped(ReadFile(dir_ / "screen"));
    const size_t reason = screen.find(c.reason);
    EXPECT_NE(reason, std::string::npos) << screen;
    const size_t hit = screen.find("Hit any key to return to system");
    EXPECT_NE(hit, std::string::npos) << screen;
    EXPECT_LT(reason, hit);
    EXPECT_EQ(ReadFile(dir_ / "host"), "exec tried 1")
        << "the exec was really tried, with the host still open";
  }
}

TEST_F(HandOffTest, OfSeveralSpellingsTheFirstInByteOrderStarts) {
  // Directory order decides nothing: whichever is made first, MENU.EXE starts.
  for (const bool upper_first : {true, false}) {
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    const std::vector<std::string> names =
        upper_first ? std::vector<std::string>{"MENU.EXE", "menu.exe", "Menu.exe", "menu"}
                    : std::vector<std::string>{"menu", "menu.exe", "Menu.exe", "MENU.EXE"};
    for (const std::string& name : names) WriteLauncher(name);
    EXPECT_EQ(HandOffInChild(), 0);
    std::string record = ReadFile(dir_ / "record");
    EXPECT_NE(record.find("\n./MENU.EXE\n"), std::string::npos) << record;
  }
}

TEST_F(HandOffTest, NoDescriptorLeftIsReportedAsSuch) {
  // Every descriptor in use: the directory cannot even be read, and the report says so
  // rather than "File not found".
  WriteLauncher("menu");
  pid_t pid = fork();
  if (pid == 0) {
    HeadlessRig rig;
    rig.machine.display().EnterTextMode();
    // One key taken first: the sanitizer's check of virtual calls (host and input) has seen
    // these types before, as it could not once no descriptor is left.
    rig.host.At(0.5).Key('w');
    rig.machine.WaitForKey();
    uint8_t ascii, scan;
    rig.machine.keyboard().Pop(ascii, scan);
    rig.host.At(1).Key('k');
    // A small limit, so that filling it is quick whatever the limit the test runner gave.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fds;
    for (int fd; (fd = dup(0)) >= 0;) fds.push_back(fd);
    int status = 99;
    try {
      StartProgram("menu");
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    for (int fd : fds) close(fd);
    std::ofstream(dir_ / "screen") << ScreenText(rig.machine.display());
    _exit(40 + status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 41);
  const std::string screen = Unwrapped(ReadFile(dir_ / "screen"));
  EXPECT_NE(screen.find("Too many open files"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("File not found"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(dir_ / "record"));
}

TEST_F(HandOffTest, ReportInGraphicsModeIsDrawnOverTheScreen) {
  HeadlessRig rig;
  rig.machine.display().EnterGraphicsMode();
  rig.machine.display().FillBox(0, 100, 639, 159, 2);
  rig.host.At(1).Key('k');
  EXPECT_THROW(StartProgram("menu"), ProgramExit);
  const Display& d = rig.machine.display();
  int white_in_first_rows = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 640; ++x) white_in_first_rows += d.pixel(x, y) == 15;
  EXPECT_GT(white_in_first_rows, 100) << "the two lines are drawn at the top";
  EXPECT_EQ(d.pixel(320, 130), 2) << "the rest of the picture stays";
}

}  // namespace
}  // namespace zp
