// The POSIX launcher of the window and the headless host: its outcomes, when the host's steps
// run, and what the started program gets.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hostkit/launcher.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

// Runs StartInPlace on small shell scripts in a temporary directory and checks what it returns,
// which steps it called and what the script saw. A failed start returns to the caller, so the
// table of failures runs inside the test process; a successful one replaces the process, so that
// test forks and reads back files the child and its script wrote. The current directory and
// BIOS_ICA belong to the whole process, which is why the fixture sets up both before each test.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// An empty temporary directory as the current one, left again (and removed) at the end.
class LauncherTest : public ::testing::Test {
 public:  // the cases' set-ups use it too
  void SetUp() override {
    old_ = fs::current_path();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zp-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    // A value inherited from the calling shell would otherwise show up in the notes or fail the
    // check that the variable is unset after a failed start.
    unsetenv("BIOS_ICA");
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void Write(const fs::path& name, const std::string& content, bool executable = true) {
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the mode changes and no writer is left open when the script is executed.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    fs::permissions(dir_ / name, executable ? fs::perms::owner_all
                                            : fs::perms::owner_read | fs::perms::owner_write);
  }
  // A request whose before_start, and a host step, note in `steps` that they ran, in order,
  // with the BIOS_ICA each saw.
  StartRequest Noting(const std::string& name, std::string& steps) {
    CommunicationArea area{};
    area[0] = 9;
    // The lambda keeps a reference to the caller's string, which must outlive the request.
    return StartRequest{name, area, [&steps] { steps += Step("before_start"); }};
  }
  static std::string Step(const char* what) {
    // Read at the moment of the call, so each note proves whether the variable was already set
    // when that step ran.
    const char* ica = std::getenv("BIOS_ICA");
    return std::string(what) + "(" + (ica != nullptr ? ica : "unset") + ") ";
  }

  fs::path old_, dir_;
};

TEST_F(LauncherTest, EachOutcomeAndTheStepsBeforeAnExec) {
  // The first byte is 9 and the other fifteen are zero: two hex digits a byte give "09" and thirty
  // zeros.
  const std::string ica = "09" + std::string(30, '0');
  const std::string tried = "before_start(" + ica + ") ready(" + ica + ") ";
  struct Case {
    const char* what;
    std::function<void(LauncherTest&)> make;
    const char* name;
    StartOutcome::Kind kind;
    const char* reason;  // a part of it; "" for none
    std::string steps;   // the host's steps that ran
  };
  // A name that is not found must run no step at all, while a file that is found but cannot be
  // executed has already run both. In the CRLF row the kernel looks for an interpreter called
  // "/bin/sh\r", so the script exists and still cannot start.
  const Case cases[] = {
      {"an empty folder", [](LauncherTest&) {}, "menu", StartOutcome::Kind::kNotFound, "", ""},
      {"only other names",
       [](LauncherTest& t) {
         t.Write("menux", "#!/bin/sh\n");
         t.Write("menu.exe.bak", "#!/bin/sh\n");
         t.Write("MENU.COM", "#!/bin/sh\n");
       },
       "menu", StartOutcome::Kind::kNotFound, "", ""},
      {"a name with a folder in it is never a path",
       [](LauncherTest& t) {
         fs::create_directory(t.dir_ / "sub");
         // The file exists and is executable, so only the folder in the requested name can make it
         // not found.
         t.Write("sub/menu", "#!/bin/sh\nexit 0\n");
       },
       "sub/menu", StartOutcome::Kind::kNotFound, "", ""},
      {"no name", [](LauncherTest& t) { t.Write("menu", "#!/bin/sh\n"); }, "",
       StartOutcome::Kind::kNotFound, "", ""},
      {"a CRLF script", [](LauncherTest& t) { t.Write("menu", "#!/bin/sh\r\nexit 0\r\n"); }, "menu",
       StartOutcome::Kind::kFailed, "carriage return", tried},
      {"MENU.EXE not executable, beside a good menu: the spelling order decides",
       [](LauncherTest& t) {
         t.Write("MENU.EXE", "#!/bin/sh\nexit 0\n", false);
         t.Write("menu", "#!/bin/sh\nexit 0\n");
       },
       "menu", StartOutcome::Kind::kFailed, "Permission denied: not executable", tried},
      {"a folder named menu.exe",
       [](LauncherTest& t) { fs::create_directory(t.dir_ / "menu.exe"); }, "menu",
       StartOutcome::Kind::kFailed, "it is a directory", tried},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one directory; a "menu" left by an earlier row would be found by a later one.
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    c.make(*this);
    std::string steps;
    // No fork here: a row that really started its program would replace the test process and end
    // the run.
    const StartOutcome out =
        StartInPlace(Noting(c.name, steps), [&steps] { steps += Step("ready"); });
    EXPECT_EQ(out.kind, c.kind);
    // Searching for an empty string succeeds in any text, so a row without a reason needs an exact
    // comparison.
    if (*c.reason == '\0') {
      EXPECT_EQ(out.reason, "");
    } else {
      EXPECT_NE(out.reason.find(c.reason), std::string::npos) << out.reason;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(std::getenv("BIOS_ICA"), nullptr) << "unset again after a failed start";
  }
}

TEST_F(LauncherTest, TheStartedProgramGetsItsNameAndEveryByteOfTheArea) {
  // The script records the variable, the path it was started by and its argument count. The
  // request says "menu", so $0 shows that the file's real spelling was used.
  Write("Menu.Exe",
        "#!/bin/sh\nprintf '%s %s %s\\n' \"$BIOS_ICA\" \"$0\" \"$#\" > record\nexit 5\n");
  CommunicationArea area{};
  // Adding an odd number each time makes the bytes all different, so a swapped or dropped one
  // shows. The sum wraps at 256: index 8 gives 257, stored as 1.
  for (size_t i = 0; i < area.size(); ++i) area[i] = static_cast<uint8_t>(0x09 + 0x1F * i);
  const pid_t pid = fork();
  if (pid == 0) {
    // Notes kept in memory would vanish when the program replaces the child, so the steps append
    // to a file, closed again within each call.
    StartRequest request{"menu", area,
                         [] { std::ofstream("steps", std::ios::app) << Step("before_start"); }};
    StartInPlace(request, [] { std::ofstream("steps", std::ios::app) << Step("ready"); });
    // Reached only when the start returns. _exit skips the test runner's exit handlers and buffers
    // copied by the fork, and 99 cannot be mistaken for the script's 5.
    _exit(99);
  }
  int status = 0;
  // The files may be read only after the child has ended; before that they could be absent or half
  // written.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5) << "the program's own status: it replaced the process";
  // Written out by hand from 0x09, 0x28, 0x47 and 0x66, because the next check builds its
  // expectation with CommunicationAreaHex and would not notice a mistake in that function.
  const std::string hex = "09284766";
  EXPECT_EQ(ReadFile(dir_ / "record").substr(0, 8), hex);
  EXPECT_EQ(ReadFile(dir_ / "record"), CommunicationAreaHex(area) + " ./Menu.Exe 0\n");
  EXPECT_EQ(ReadFile(dir_ / "steps"), "before_start(" + CommunicationAreaHex(area) + ") ready(" +
                                          CommunicationAreaHex(area) + ") ");
}

}  // namespace
}  // namespace zp
