// Handing over to the launcher: where it is looked for, what it receives, and the error report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/headless_rig.h"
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
    fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  // Runs StartProgram("menu") in a child process; returns its exit status (-1 on a signal).
  int HandOffInChild() {
    pid_t pid = fork();
    if (pid == 0) {
      HeadlessRig rig;
      rig.host.At(1).Key('k');  // answers the error report, if any
      PokeByte(0x40, 0xF0, 9);
      try {
        StartProgram("menu");
      } catch (const ProgramExit& e) {
        _exit(40 + e.status);
      } catch (...) {
        _exit(99);
      }
      _exit(98);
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
  EXPECT_FALSE(rig.host.shutDown());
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

TEST_F(HandOffTest, UnstartableLauncherIsReportedNotRun) {
  struct Case {
    const char* what;
    std::string message;
  };
  const Case cases[] = {{"not executable", "Permission denied"},
                        {"a directory", "Permission denied"},
                        {"no program inside", "Bad file mode"}};
  for (const Case& c : cases) {
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    std::string what = c.what;
    if (what == "not executable") WriteLauncher("menu", false);
    if (what == "a directory") fs::create_directory(dir_ / "menu");
    if (what == "no program inside") {
      std::ofstream(dir_ / "menu") << "just text\n";
      fs::permissions(dir_ / "menu", fs::perms::owner_all);
    }
    HeadlessRig rig;
    rig.machine.display().EnterTextMode();
    rig.host.At(1).Key(13, 0x1C);
    EXPECT_THROW(StartProgram("menu"), ProgramExit) << c.what;
    std::string screen = ScreenText(rig.machine.display());
    EXPECT_NE(screen.find(c.message), std::string::npos) << c.what << "\n" << screen;
  }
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
