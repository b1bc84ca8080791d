// Test support: runs the whole program on the headless host from a clean start.
#pragma once
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/headless_rig.h"
#include "game/game.h"
#include "game/pieces.h"
#include "platform/machine.h"
#include "shared/pointer.h"
#include "support/temp_dir.h"

namespace zp::test {

// How a run of the program ended.
enum class Ended { kScriptEnded, kProgramExit };

// A fresh machine on the headless host, run in an empty temporary directory (so no launcher
// is found unless the test writes one).
class GameRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramVariables();
    old_dir_ = std::filesystem::current_path();
    dir_ = zp::test::MakeTempDir("zp-game");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::current_path(dir_);
    rig_ = std::make_unique<HeadlessRig>();
  }
  void TearDown() override {
    rig_.reset();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  HeadlessHost& host() { return rig_->host; }
  Machine& machine() { return rig_->machine; }
  Display& display() { return rig_->machine.display(); }
  MouseDriver& mouse() { return rig_->machine.mouse(); }
  ScriptedRandom& fractions() { return rig_->random; }

  // Runs the program until the script has ended and it waits for ever, or it exits.
  Ended Run() {
    try {
      RunProgram();
    } catch (const ScriptEnded&) {
      return Ended::kScriptEnded;
    } catch (const ProgramExit& e) {
      exit_status_ = e.status;
      return Ended::kProgramExit;
    }
    ADD_FAILURE() << "RunProgram returned";
    return Ended::kScriptEnded;
  }

  // A launcher "menu" beside the program: records BIOS_ICA in the file "record", exits 7.
  void WriteLauncher() {
    std::ofstream(dir_ / "menu") << "#!/bin/sh\nprintf '%s\\n' \"$BIOS_ICA\" > \""
                                 << (dir_ / "record").string() << "\"\nexit 7\n";
    std::filesystem::permissions(dir_ / "menu", std::filesystem::perms::owner_all);
  }
#ifndef _WIN32
  // Runs the program in a forked child, since the hand-off replaces the process; returns the
  // child's exit status (the launcher's, once it took over), -1 when it died of a signal.
  int RunInChild() {
    pid_t pid = fork();
    if (pid == 0) {
      Run();
      _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
#endif
  // What the launcher recorded: the BIOS_ICA it was given.
  std::string Record() {
    std::ifstream f(dir_ / "record");
    std::string line;
    std::getline(f, line);
    return line;
  }

  // The text screen's row (1..25) as characters.
  std::string TextRow(int row) {
    std::string s;
    for (int c = 1; c <= kTextColumns; ++c) s += static_cast<char>(display().cell(row, c).ch);
    return s;
  }

  std::filesystem::path dir_, old_dir_;
  std::unique_ptr<HeadlessRig> rig_;
  int exit_status_ = -1;
};

}  // namespace zp::test
