// The libFuzzer target: bytes become a timed stream of host events for the real program,
// with the invariants checked at every poll. A broken one aborts with what was seen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/event_host.h"
#include "fuzz/runner.h"

namespace {
// The stream's own end of time: two virtual days, whatever its clock jumps.
constexpr uint64_t kEndUs = 2ull * 86400 * 1000000;
// Program runs an input may make: after the report's key, the program starts again while
// events remain, up to this many times.
constexpr int kLaunches = 3;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zp::fuzz::EnterEmptyDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zp::fuzz::EventHost host(zp::fuzz::EventHost::Decode(data, size));
  host.EndAt(kEndUs);
  try {
    zp::fuzz::RunProgramOn(host, kLaunches);
  } catch (const zp::fuzz::Finding& f) {
    std::fprintf(stderr, "zephorandule fuzz: FINDING: %s\n", f.what.c_str());
    std::abort();
  }
  return 0;
}
