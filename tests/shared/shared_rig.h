// Test support for the shared procedures: a fresh headless machine and an inactivity timer
// that can be made to act at chosen check points.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/services.h"
#include "support/game_rig.h"

namespace zp::test {

// Thrown by the test's timer handlers where the game's own handler would abandon the procedure.
struct Abandoned {};

class SharedRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramVariables();
    rig_ = std::make_unique<HeadlessRig>();
    current_ = this;
  }
  void TearDown() override {
    current_ = nullptr;
    rig_.reset();
  }

  HeadlessHost& host() { return rig_->host; }
  Machine& machine() { return rig_->machine; }
  MouseDriver& mouse() { return rig_->machine.mouse(); }
  ScriptedRandom& fractions() { return rig_->random; }
  // The input due now taken in by the driver and the keyboard, none of it read (HeadlessRig).
  void Settle() { rig_->Settle(); }

  // Arms the 60 s timer and lets it run out: the very next check point throws Abandoned.
  void ExpireTimer() {
    ArmTimer(60, &ThrowAtOnce);
    host().Advance(61);
  }

  // From now on every check point runs the probe: it numbers them 1, 2, ..., calls
  // OnCheckPoint(n) and throws Abandoned at number throw_at (0: never). The machine restarts
  // the timer's count each time its handler runs, so the probe pushes the clock 61 s on at
  // every call to keep the timer expired for the next check point.
  void ProbeCheckPoints(int throw_at = 0) {
    probed_ = 0;
    throw_at_ = throw_at;
    ArmTimer(60, &Probe);
    host().Advance(61);
  }
  int probedCheckPoints() const { return probed_; }
  virtual void OnCheckPoint(int /*n*/) {}

 private:
  static void ThrowAtOnce() { throw Abandoned{}; }
  static void Probe() {
    SharedRig& r = *current_;
    ++r.probed_;
    r.host().Advance(61);
    r.OnCheckPoint(r.probed_);
    if (r.probed_ == r.throw_at_) throw Abandoned{};
  }

  static inline SharedRig* current_ = nullptr;
  std::unique_ptr<HeadlessRig> rig_;
  int probed_ = 0;
  int throw_at_ = 0;
};

}  // namespace zp::test
