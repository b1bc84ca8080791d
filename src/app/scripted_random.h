// A random source that hands out chosen fractions first, then the machine's own (tests and tools).
#pragma once
#include <cstddef>
#include <vector>

#include "platform/random.h"

namespace zp {

// Fractions queued by a test come out first, in order; after them (and for seeding) the
// machine's own generator runs as it would without the test.
class ScriptedRandom final : public RandomSource {
 public:
  // Values Fraction hands out next, in order. Each must lie in [0, 1); others become 0.
  void Queue(const std::vector<double>& fractions) {
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
    for (double f : fractions) queued_.push_back(f >= 0.0 && f < 1.0 ? f : 0.0);
  }
  // How many queued values have not been handed out yet.
  size_t queued() const { return queued_.size() - next_; }

  void Seed(float v) override { own_.Seed(v); }
  double Fraction() override { return next_ < queued_.size() ? queued_[next_++] : own_.Fraction(); }

 private:
  MersenneRandom own_;
  std::vector<double> queued_;
  size_t next_ = 0;
};

}  // namespace zp
