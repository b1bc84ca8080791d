// Bulk games: many scripted games with random but valid play on the headless host, each run
// checked at every poll, reproducible from the seed. Meant for the sanitizer build, where any
// sanitizer report ends the run with a failure.
// Usage: zephorandule_bulk_games [--games N] [--seed S]   (defaults 10000, 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/autoplay.h"
#include "fuzz/event_host.h"
#include "fuzz/runner.h"

// Plays scripted boards in runs of one to five until the requested number has been set out, with a
// new EventHost and AutoPlayer for each run joined through on_idle. The base seed and the run
// number give the run's own seed, which decides its length, clock and play. A run fails when it
// throws a Finding, finishes a different number of boards than wanted, or ends with other than one
// report; the loop then prints its seed and goes on. The exit status is 0 without failures, 1 with
// some and 64 for bad usage.
int main(int argc, char** argv) {
  long games = 10000;
  unsigned long long seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--games") == 0)
      games = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else {
      std::fprintf(stderr, "usage: %s [--games N] [--seed S]\n", argv[0]);
      return 64;
    }
  }
  // The program name and whole option pairs make argc odd, so an even count means an option
  // without its value. Text that atol cannot read gives 0 and is refused here too.
  if (argc % 2 == 0 || games <= 0) {
    std::fprintf(stderr, "usage: %s [--games N] [--seed S]\n", argv[0]);
    return 64;
  }
  zp::fuzz::EnterEmptyDirectory();
  const auto start = std::chrono::steady_clock::now();
  long played = 0, runs = 0, failures = 0;
  unsigned long long polls = 0, virtual_us = 0;
  while (played < games) {
    const unsigned long long run_seed = seed * 1'000'003ull + static_cast<unsigned long long>(runs);
    // With seed 1, run 0 has run_seed 1,000,003, whose remainder by 5 is 3, so it wants 4 boards.
    // The limit keeps the last run from passing the total.
    const int want =
        static_cast<int>(std::min<long>(1 + static_cast<long>(run_seed % 5), games - played));
    zp::fuzz::EventHost host(
        {zp::fuzz::EventHost::Event::TimeOfDay(0, run_seed * 7'919'000ull % 86'400'000'000ull)});
    zp::fuzz::AutoPlayer player(run_seed, want);
    host.on_idle = [&player](zp::fuzz::EventHost& h) { player(h); };
    host.EndAt(12ull * 3600 * 1000000);
    try {
      const zp::fuzz::RunStats s = zp::fuzz::RunProgramOn(host, 1);
      polls += s.polls;
      virtual_us += s.virtual_us;
      if (player.finished() != want || s.reports != 1) {
        ++failures;
        std::fprintf(stderr, "run %ld (seed %llu): %d of %d boards finished, %d reports\n", runs,
                     run_seed, player.finished(), want, s.reports);
      }
    } catch (const zp::fuzz::Finding& f) {
      ++failures;
      std::fprintf(stderr, "run %ld (seed %llu): %s\n", runs, run_seed, f.what.c_str());
    }
    // Counts the boards wanted, even after a failure, so the loop always advances.
    played += want;
    ++runs;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "bulk games: %ld games in %ld runs, seed %llu: %ld failures; %llu polls, %.1f virtual hours, "
      "%.1f s wall (%.0f games/s)\n",
      played, runs, seed, failures, polls, static_cast<double>(virtual_us) / 3.6e9, wall,
      static_cast<double>(played) / wall);
  return failures == 0 ? 0 : 1;
}
