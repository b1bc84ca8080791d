// Runs the fuzz target once on each file named (directories: every file in them), without
// libFuzzer: the corpus replay of any build. Exit status 0 when every input ran through.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/event_host.h"
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  const auto files = zp::fuzz::InputFiles(argc, argv);
  LLVMFuzzerInitialize(&argc, &argv);
  size_t events = 0;
  for (const auto& f : files) {
    const std::vector<uint8_t> bytes = zp::fuzz::InputBytes(f);
    events += zp::fuzz::EventHost::Decode(bytes.data(), bytes.size()).size();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs (%zu host events) without a finding\n", files.size(), events);
  return files.empty() ? 1 : 0;
}
