// The virtual soak: hours of virtual time of mixed play and idling on the headless host
// (finished boards, timeouts back to the title, faces, Esc into the report and its key),
// with live heap blocks and open descriptors checked flat between runs.
// Usage: zephorandule_soak [--hours H] [--seed S]   (defaults 24, 1)
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/autoplay.h"
#include "fuzz/event_host.h"
#include "fuzz/invariants.h"
#include "fuzz/runner.h"

namespace {

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    --n;  // the directory's own
  }
  return n;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  double hours = 24;
  unsigned long long seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--hours") == 0)
      hours = std::atof(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else
      argc = 0;
  }
  if (argc % 2 == 0 || hours <= 0) {
    std::fprintf(stderr, "usage: %s [--hours H] [--seed S]\n", argv[0]);
    return 64;
  }
  zp::fuzz::EnterEmptyDirectory();
  // Said first: standard output's buffer is then among the blocks every later count holds.
  std::printf("soak: %.1f virtual hours, seed %llu\n", hours, seed);
  std::fflush(stdout);
  const long long start_blocks = zp::fuzz::LiveAllocations();  // blocks are told from here
  const auto start = std::chrono::steady_clock::now();
  const unsigned long long goal_us = static_cast<unsigned long long>(hours * 3.6e9);
  unsigned long long virtual_us = 0, next_sample_us = 3'600'000'000ull;
  long runs = 0, games = 0, timeouts = 0, reports = 0, failures = 0;
  long long base_blocks = -1;
  int base_fds = -1;
  long first_rss = 0, last_rss = 0;
  while (virtual_us < goal_us) {
    const unsigned long long run_seed = seed * 1'000'003ull + static_cast<unsigned long long>(runs);
    zp::fuzz::PlayStyle style;
    style.idle = 0.01;        // now and then the mouse is left alone: back to the title
    style.early_esc = 0.002;  // and Esc from wherever the game is
    const int want = 1 + static_cast<int>(run_seed % 8);
    zp::fuzz::EventHost host(
        {zp::fuzz::EventHost::Event::TimeOfDay(0, run_seed * 7'919'000ull % 86'400'000'000ull)});
    zp::fuzz::AutoPlayer player(run_seed, want, style);
    host.on_idle = [&player](zp::fuzz::EventHost& h) { player(h); };
    host.EndAt(12ull * 3600 * 1000000);
    try {
      const zp::fuzz::RunStats s = zp::fuzz::RunProgramOn(host, 1);
      virtual_us += s.virtual_us;
      games += s.games;
      reports += s.reports;
      if (s.reports != 1) {
        ++failures;
        std::fprintf(stderr, "run %ld (seed %llu): ended without the report\n", runs, run_seed);
      }
    } catch (const zp::fuzz::Finding& f) {
      ++failures;
      std::fprintf(stderr, "run %ld (seed %llu): %s\n", runs, run_seed, f.what.c_str());
      virtual_us += host.now();
    }
    timeouts += player.timeouts();
    ++runs;
    // Between runs nothing of a run is left: the same live blocks and descriptors each time.
    const long long blocks = zp::fuzz::LiveAllocations();
    const int fds = OpenDescriptors();
    if (runs == 1) {
      base_blocks = blocks;
      base_fds = fds;
      first_rss = ResidentKiB();
    } else if (blocks > base_blocks || fds != base_fds) {
      ++failures;
      std::fprintf(stderr,
                   "after run %ld: %lld live blocks (first %lld), %d descriptors (first %d)\n",
                   runs, blocks, base_blocks, fds, base_fds);
      base_blocks = std::max(base_blocks, blocks);
      base_fds = fds;
    }
    if (virtual_us >= next_sample_us) {
      last_rss = ResidentKiB();
      std::printf(
          "%5.1f virtual h: %ld runs, %ld games, %ld timeouts; %+lld live blocks, %d descriptors, "
          "%ld KiB resident\n",
          static_cast<double>(virtual_us) / 3.6e9, runs, games, timeouts, blocks - start_blocks,
          fds, last_rss);
      std::fflush(stdout);
      next_sample_us += 3'600'000'000ull;
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "soak: %.1f virtual hours in %.1f s real: %ld runs, %ld games, %ld timeouts, %ld reports; "
      "live blocks %+lld (flat), descriptors %d (flat), resident %ld -> %ld KiB; %ld failures\n",
      static_cast<double>(virtual_us) / 3.6e9, wall, runs, games, timeouts, reports,
      base_blocks - start_blocks, base_fds, first_rss, last_rss ? last_rss : ResidentKiB(),
      failures);
  return failures == 0 ? 0 : 1;
}
