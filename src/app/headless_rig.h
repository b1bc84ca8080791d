// Test and tool support: a headless host with its machine, installed as the machine the
// program runs on, and a random source a test can script.
#pragma once
#include "app/scripted_random.h"
#include "host/headless/headless_host.h"
#include "platform/machine.h"

namespace zp {

struct HeadlessRig {
  HeadlessHost host;
  ScriptedRandom random;  // with nothing queued, exactly the machine's own numbers
  Machine machine{host};
  HeadlessRig() {
    machine.UseRandomSource(&random);
    InstallMachine(&machine);
  }
  ~HeadlessRig() { InstallMachine(nullptr); }

  // Lets the machine take in the input that is due now, as it does while the program waits (one
  // event at each place where the program would sleep), without the program reading any of it:
  // for tests of what the driver and the keyboard buffer then hold.
  void Settle() {
    host.Pump(machine);
    for (int polls = 0; machine.queuedInput() > 0 && polls < 1'000'000; ++polls) machine.Poll();
  }
  HeadlessRig(const HeadlessRig&) = delete;
  HeadlessRig& operator=(const HeadlessRig&) = delete;
};

}  // namespace zp
