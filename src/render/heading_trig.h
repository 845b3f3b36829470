// Sine and cosine of a heading, 2048 units a turn (angle = heading * pi /
// 1024). At quarter turns (multiples of 512) they are exactly 0, 1 or -1:
// the library's sin(pi) is about 1.2e-16, not 0, and such a residue would
// move a result that should be a whole number just below it, where the
// truncations of the ray table and the sky plane would lose a unit.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

inline double HeadingSine(uint16_t heading) {
  if (heading % 512 == 0) {
    constexpr double QuarterSine[4] = {0.0, 1.0, 0.0, -1.0};
    return QuarterSine[(heading / 512) % 4];
  }
  return std::sin(heading * std::numbers::pi / 1024.0);
}

inline double HeadingCosine(uint16_t heading) {
  if (heading % 512 == 0) {
    constexpr double QuarterCosine[4] = {1.0, 0.0, -1.0, 0.0};
    return QuarterCosine[(heading / 512) % 4];
  }
  return std::cos(heading * std::numbers::pi / 1024.0);
}
