// Clock ticks from microseconds, and the inactivity timer's count.
#include "platform/clock.h"

#include <algorithm>

namespace zp {

namespace {
// Tick rate 1,193,182 / 65,536 Hz: microseconds per tick = 65,536,000,000 / 1,193,182.
constexpr uint64_t kTickNum = 1193182;
constexpr uint64_t kTickDen = 65536000000ull;
}  // namespace

uint64_t TicksOfMicros(uint64_t us) {
  // Whole periods of kTickDen are split off because us * kTickNum would overflow after about 179
  // days; the remainder's product stays below 2^64.
  return (us / kTickDen) * kTickNum + (us % kTickDen) * kTickNum / kTickDen;
}

uint64_t MicrosOfTick(uint64_t t) {
  const uint64_t q = t / kTickNum, r = t % kTickNum;
  // Rounds up, so tick 1 gives 54926: at 54925 microseconds TicksOfMicros still returns 0.
  return q * kTickDen + (r * kTickDen + kTickNum - 1) / kTickNum;
}

uint64_t TicksOfSeconds(int seconds) {
  return static_cast<uint64_t>(std::max(0, seconds)) * 182 / 10;
}

void InactivityTimer::Arm(uint64_t now_ticks, int seconds, Handler handler) {
  armed_ = true;
  handler_ = handler;
  period_ticks_ = TicksOfSeconds(seconds);
  expiry_tick_ = now_ticks + period_ticks_;
}

InactivityTimer::Handler InactivityTimer::TakeExpiry(uint64_t now_ticks) {
  if (!armed_ || now_ticks < expiry_tick_) return nullptr;
  // Counts from the check point, not the old expiry, so a late check yields one expiry: due at
  // 1092, asked at 1100, next at 2192.
  expiry_tick_ = now_ticks + period_ticks_;
  return handler_;
}

}  // namespace zp
