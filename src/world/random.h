// The random generator: a 32-bit linear congruential sequence.
#pragma once

#include <cstdint>

extern uint32_t RandSeed;

// Seeds from the time of day: the low 16 bits are hour * 256 + minute, the
// high 16 bits second * 256 + hundredths.
void Randomize();

// Advances the seed (seed * 134775813 + 1, modulo 2^32) and gives
// seed * n / 2^32: a uniform integer in 0..n-1.
uint32_t Random(uint32_t n);
