// Distance, RandInt and Shuffle, with their check points.
#include "shared/numeric.h"

#include <cmath>

#include "platform/services.h"

int16_t Distance(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  CheckPoint();
  int16_t dx = static_cast<int16_t>(x1 - x2);
  int16_t dy = static_cast<int16_t>(y1 - y2);
  // Reals with a 64-bit significand; the root is a whole number or irrational, never a half.
  long double s =
      std::pow(static_cast<long double>(dx), 2) + std::pow(static_cast<long double>(dy), 2);
  long double d = std::sqrt(s);
  int16_t result = static_cast<int16_t>(std::lrint(d));  // nearest, halves to even
  CheckPoint();
  return result;
}

int16_t RandInt(int16_t lo, int16_t hi) {
  CheckPoint();
  long double n = static_cast<long double>(hi) - lo + 1;
  long double r = RandomFraction();
  long double v = n * r + lo;
  int16_t result = static_cast<int16_t>(std::floor(v));
  CheckPoint();
  return result;
}

void Shuffle(int16_t* a, int16_t lb, int16_t ub) {
  CheckPoint();
  int16_t lower = lb;
  CheckPoint();
  int16_t upper = ub;
  CheckPoint();
  for (int16_t i = lower; i <= upper; ++i) {
    CheckPoint();
    int16_t j = RandInt(lower, upper);
    CheckPoint();
    int16_t t = a[i];
    a[i] = a[j];
    a[j] = t;
    CheckPoint();
  }
  CheckPoint();
}
