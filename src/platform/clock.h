// The 18.2 Hz clock tick, worked out from host microseconds, and the inactivity timer on it.
#pragma once
#include <cstdint>

namespace zp {

// Ticks of the 1,193,182 / 65,536 Hz (about 18.2065 Hz) clock in `us` microseconds, exactly.
uint64_t TicksOfMicros(uint64_t us);
// The first microsecond at which TicksOfMicros reaches tick t.
uint64_t MicrosOfTick(uint64_t t);
// Whole seconds counted in ticks as the BIOS services do, 18.2 a second: 18 for 1, 1092 for 60.
// Negative seconds count as 0.
uint64_t TicksOfSeconds(int seconds);

// The inactivity timer: disarmed, or armed with a count that runs out at a tick and a handler.
// It never acts by itself: the machine asks it at each check point whether the count has run
// out, and runs the handler there.
class InactivityTimer {
 public:
  using Handler = void (*)();

  // Starts a count of `seconds` from tick now_ticks with `handler`, restarting an armed one.
  void Arm(uint64_t now_ticks, int seconds, Handler handler);
  // Stops the count; an expiry not yet handled is dropped with it.
  void Disarm() { armed_ = false; }
  bool armed() const { return armed_; }
  // The tick at which the count runs out; meaningful only while armed.
  uint64_t expiryTick() const { return expiry_tick_; }
  // At a check point, tick now_ticks: when the armed count has run out, starts it afresh with
  // its own period (as the periodic timer event does) and returns the handler to run; else
  // nullptr. The handler normally disarms the timer.
  Handler TakeExpiry(uint64_t now_ticks);

 private:
  bool armed_ = false;
  uint64_t expiry_tick_ = 0;
  uint64_t period_ticks_ = 0;  // 1092 for 60 s
  Handler handler_ = nullptr;
};

}  // namespace zp
