#include "world/random.h"

#include "platform.h"

uint32_t RandSeed;

void Randomize() {
  const TimeOfDay now = GetTimeOfDay();
  RandSeed = static_cast<uint32_t>(now.Second * 256 + now.Hundredths) << 16 |
             static_cast<uint32_t>(now.Hour * 256 + now.Minute);
}

uint32_t Random(uint32_t n) {
  RandSeed = RandSeed * 134775813u + 1u;  // uint32_t arithmetic wraps modulo 2^32
  return static_cast<uint32_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}
