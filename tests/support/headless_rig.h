// Test and tool support: a headless host with its machine, installed as the machine the
// program runs on, and a random source a test can script.
#pragma once
#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "support/scripted_random.h"

namespace zp {

struct HeadlessRig {
  HeadlessHost host;
  test::ScriptedRandom random;  // with nothing queued, exactly the machine's own numbers
  Machine machine{host};
  HeadlessRig() {
    machine.UseRandomSource(&random);
    InstallMachine(&machine);
  }
  ~HeadlessRig() { InstallMachine(nullptr); }
  HeadlessRig(const HeadlessRig&) = delete;
  HeadlessRig& operator=(const HeadlessRig&) = delete;
};

}  // namespace zp
