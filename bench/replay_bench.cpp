// Benchmark of the headless replay of the regression demo of a whole board, in process: the
// demo parsed once, then each iteration replays it on a fresh machine on the virtual clock,
// checks every frame line and hashes the picture at each moment of its .hashes file and at the
// end, as `--replay FILE --headless --at ...` does (without the process's start-up). The game
// is whole_board_v2.demo (the current format); BM_ReplayWholeBoardV1 replays the same game as
// whole_board.demo, in format version 1 (its own frame hash).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/demo/demo_file.h"
#include "host/demo/replay_host.h"
#include "platform/machine.h"

namespace zp::bench {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo and its expected hashes: "at SECONDS HASH" lines and the "final HASH" line.
struct Expected {
  Demo demo;
  std::vector<uint64_t> moments_us;
  std::vector<uint64_t> at_hashes;
  uint64_t final_hash = 0;
  std::string error;  // empty when both files were read
};

Expected Load(const std::string& name) {
  Expected e;
  const std::string dir = std::string(ZEPHORANDULE_SOURCE_DIR) + "/tests/demos/";
  if (std::optional<DemoError> bad = ParseDemo(ReadText(dir + name + ".demo"), e.demo)) {
    e.error = name + ".demo: " + bad->message;
    return e;
  }
  std::istringstream lines(ReadText(dir + name + ".hashes"));
  std::string word;
  while (lines >> word) {
    if (word == "at") {
      double seconds = 0;
      std::string hash;
      lines >> seconds >> hash;
      e.moments_us.push_back(static_cast<uint64_t>(seconds * 1e6 + 0.5));
      e.at_hashes.push_back(std::stoull(hash, nullptr, 16));
    } else if (word == "final") {
      lines >> word;
      e.final_hash = std::stoull(word, nullptr, 16);
    } else {
      std::getline(lines, word);  // a comment
    }
  }
  if (e.at_hashes.empty()) e.error = name + ".hashes: no moments";
  return e;
}

// Replays the demo NAME; fails the benchmark if a picture's hash is not the expected one.
void Replay(benchmark::State& state, const std::string& name) {
  const Expected expected = Load(name);
  if (!expected.error.empty()) {
    state.SkipWithError(expected.error.c_str());
    return;
  }
  for (auto _ : state) {
    std::vector<uint64_t> got;
    ReplayHost replay(expected.demo);
    replay.MachineOutlivesPictures();  // as --replay --headless: the machine holds the pictures
    replay.CaptureAt(expected.moments_us, [&](uint64_t, KeptPicture& picture) {
      got.push_back(picture.hash(expected.demo.format_version));
    });
    ResetProgramVariables();
    Machine machine(replay);
    InstallMachine(&machine);
    try {
      RunProgram();
    } catch (const DemoEnded&) {
    } catch (const DemoDiverged& d) {
      InstallMachine(nullptr);
      state.SkipWithError(d.what());
      return;
    }
    InstallMachine(nullptr);
    replay.CaptureRemaining();
    if (got != expected.at_hashes ||
        replay.lastPicture().hash(expected.demo.format_version) != expected.final_hash) {
      state.SkipWithError(
          ("a picture's hash differs from tests/demos/" + name + ".hashes").c_str());
      return;
    }
  }
}

void BM_ReplayWholeBoard(benchmark::State& state) { Replay(state, "whole_board_v2"); }
void BM_ReplayWholeBoardV1(benchmark::State& state) { Replay(state, "whole_board"); }

}  // namespace
}  // namespace zp::bench

BENCHMARK(zp::bench::BM_ReplayWholeBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(zp::bench::BM_ReplayWholeBoardV1)->Unit(benchmark::kMillisecond);
