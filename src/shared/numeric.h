// Distance, random integers and the colour shuffle.
#pragma once
#include <cstdint>

// Euclidean distance between (x1, y1) and (x2, y2), rounded to the nearest integer.
// Coordinates 0..1000 in the game; the result is then at most 1414.
int16_t Distance(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// lo + floor((hi - lo + 1) * RandomFraction()): lo..hi inclusive, one random value a call.
// Callers pass lo <= hi and fewer than 1024 values.
int16_t RandInt(int16_t lo, int16_t hi);
// Exchanges each of a(lb..ub), in order, with an element drawn from the whole of lb..ub.
// a is indexed by the bounds themselves: a[lb] .. a[ub] must exist. One draw per element.
// kept: not an even shuffle; the orders it makes are deliberately uneven.
void Shuffle(int16_t* a, int16_t lb, int16_t ub);
