// The machine's own random source.
#include "platform/random.h"

#include <cstring>

namespace zp {

MersenneRandom::MersenneRandom() : generator_(0) {}

void MersenneRandom::Seed(float v) {
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  generator_.seed(bits);
}

double MersenneRandom::Fraction() {
  return static_cast<double>(generator_() >> 8) / 16777216.0;  // k / 2^24, k in 0..2^24-1
}

}  // namespace zp
