// Where the machine's random fractions come from: a small interface and the machine's own source.
#pragma once
#include <cstdint>
#include <random>

namespace zp {

// A sequence of uniform fractions, seeded from a single-precision value.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Starts the sequence afresh from v; the same v gives the same sequence.
  virtual void Seed(float v) = 0;
  // The next fraction, 0 <= f < 1, never 1.
  virtual double Fraction() = 0;
};

// The machine's own source: mt19937 seeded from the bits of the float; fractions k / 2^24.
class MersenneRandom final : public RandomSource {
 public:
  MersenneRandom();  // seeded with 0 (made out of line: the generator's code stays in one place)
  void Seed(float v) override;
  double Fraction() override;

 private:
  std::mt19937 generator_;
};

}  // namespace zp
