// Runs a parser's fuzz target once on each file named (directories: every file in them),
// without libFuzzer: the seed and regression replay of any build. Status 0 when every input
// ran through (a finding aborts), 1 when there was none to run.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  const auto files = zp::fuzz::InputFiles(argc, argv);
  for (const auto& f : files) {
    const std::vector<uint8_t> bytes = zp::fuzz::InputBytes(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs without a finding\n", files.size());
  return files.empty() ? 1 : 0;
}
