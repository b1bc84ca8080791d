// The campaign's program runner: a fresh machine per launch over one host, invariants at polls.
#include "fuzz/runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/invariants.h"
#include "game/game.h"
#include "platform/machine.h"

#ifdef _WIN32
#include <processthreadsapi.h>
#endif

namespace zp::fuzz {

namespace {
// Stays empty until EnterEmptyDirectory has succeeded; RemoveDirectory then has nothing to delete.
std::filesystem::path g_dir;
void RemoveDirectory() {
  std::error_code ignored;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ignored);
}
}  // namespace

void EnterEmptyDirectory() {
#ifdef _WIN32
  // No mkdtemp here: a new folder of a name not taken yet in the temporary folder.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  for (unsigned n = GetCurrentProcessId() * 7919u;; ++n) {
    const std::filesystem::path dir = base / ("zp-fuzz-" + std::to_string(n));
    // False without an error means the name is already taken, so the loop tries the next number; a
    // real error leaves the loop and aborts.
    if (std::filesystem::create_directory(dir, ec)) {
      std::filesystem::current_path(dir, ec);
      if (ec) break;
      g_dir = dir;
      std::atexit(RemoveDirectory);
      return;
    }
    if (ec) break;
  }
  std::perror("zephorandule fuzz: no temporary directory");
  std::abort();
#else
  // A writable array, since mkdtemp replaces the X's in place with the name it made.
  char tmpl[] = "/tmp/zp-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) {
    std::perror("zephorandule fuzz: no temporary directory");
    std::abort();
  }
  g_dir = tmpl;
  std::atexit(RemoveDirectory);
#endif
}

RunStats RunProgramOn(EventHost& host, int max_launches,
                      const std::function<void(Machine&)>& at_end) {
  RunStats stats;
  const std::function<void()> outer_on_poll = host.on_poll;  // the caller's own, kept running
  while (stats.launches < max_launches) {
    ++stats.launches;
    // The game's variables are globals that outlive a Machine, so each launch resets them before
    // its new machine is installed.
    ResetProgramVariables();
    Machine machine(host);
    InstallMachine(&machine);
    Invariants invariants(machine);
    host.on_poll = [&invariants, &outer_on_poll] {
      invariants.Check();
      if (outer_on_poll) outer_on_poll();
    };
    bool exited = false;
    try {
      RunProgram();
      // The program may leave only by an exception. This Finding, like the one for a wrong exit
      // status, goes on to the caller.
      throw Finding{"RunProgram returned"};
    } catch (const ProgramExit& e) {
      if (e.status != kExitNoLauncher) throw Finding{"exit status " + std::to_string(e.status)};
      ++stats.reports;
      exited = true;
    } catch (const RunEnded&) {
    }
    // The hook refers to this launch's invariants, which die with the iteration, so the caller's
    // own is put back first.
    host.on_poll = outer_on_poll;
    invariants.CheckStores();
    // Must come before the machine is uninstalled, while at_end can still inspect it.
    if (at_end) at_end(machine);
    InstallMachine(nullptr);
    stats.games += invariants.games();
    // RunEnded stops the loop at once. After an exit, another launch needs pending events or an
    // on_idle that can supply more.
    if (!exited || (!host.pending() && !host.on_idle)) break;
  }
  // The host spans all launches, so its totals are read once, whereas games are added up launch by
  // launch.
  stats.polls = host.polls();
  stats.virtual_us = host.now();
  return stats;
}

}  // namespace zp::fuzz
