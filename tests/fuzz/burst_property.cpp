// The long run of the burst property: many random scripts, each played in bursts and spread out
// and compared state for state. Prints the scripts run, the situations the bursts met and the
// time taken; exit status 1 when any script differs.
// Usage: zephorandule_burst_property [--scripts N] [--seed S]   (defaults 100000, 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/bursts.h"
#include "fuzz/runner.h"

int main(int argc, char** argv) {
  long scripts = 100000;
  unsigned long long seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--scripts") == 0)
      scripts = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else
      scripts = -1;
  }
  if (argc % 2 == 0 || scripts <= 0) {
    std::fprintf(stderr, "usage: %s [--scripts N] [--seed S]\n", argv[0]);
    return 64;
  }
  zp::fuzz::EnterEmptyDirectory();
  const auto start = std::chrono::steady_clock::now();
  std::array<int, zp::fuzz::kSituations> situations{};
  long failures = 0;
  for (long i = 0; i < scripts; ++i) {
    const unsigned long long s = seed * 1'000'003ull + static_cast<unsigned long long>(i);
    const std::string difference =
        zp::fuzz::CompareBurstsWithSpread(zp::fuzz::MakeBurstScript(s), &situations);
    if (!difference.empty()) {
      ++failures;
      std::fprintf(stderr, "script seed %llu: %s\n", s, difference.c_str());
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("burst property: %ld scripts, seed %llu: %ld differ; %.1f s wall\n", scripts, seed,
              failures, wall);
  for (int i = 0; i < zp::fuzz::kSituations; ++i)
    std::printf("  bursts met in %s: %d\n",
                zp::fuzz::SituationName(static_cast<zp::fuzz::Situation>(i)),
                situations[static_cast<size_t>(i)]);
  return failures == 0 ? 0 : 1;
}
