// Runs the real program on the campaign's host, relaunched after each caught exit, with the
// invariants checked at every poll.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fuzz/event_host.h"

namespace zp {
class Machine;
}

namespace zp::fuzz {

// Moves the process into a new empty temporary directory of its own (no launcher "menu" can
// be found there: every quit ends in the report), removed at exit. Aborts when it cannot.
void EnterEmptyDirectory();

struct RunStats {
  int launches = 0;  // program runs (a fresh machine each; after a caught exit, again)
  int reports = 0;   // runs that ended through the report and its key (status 1)
  int games = 0;     // boards set up
  uint64_t polls = 0;
  uint64_t virtual_us = 0;
};

// Runs the program until the host's events are used up (RunEnded) or its end of time; after
// a ProgramExit, as long as events remain (or `relaunch_while` says so), on a fresh machine
// again. Throws Finding for a broken invariant or a runaway program.
// `at_end`, when given, sees each launch's machine (and the game's variables) as the launch ended,
// before the machine goes.
RunStats RunProgramOn(EventHost& host, int max_launches = 64,
                      const std::function<void(Machine&)>& at_end = nullptr);

}  // namespace zp::fuzz
