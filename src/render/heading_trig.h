// Sine and cosine of a heading, 2048 units a turn (angle = heading * pi /
// 1024). At quarter turns (multiples of 512) they are exactly 0, 1 or -1:
// the sine of the double nearest pi is about 1.2e-16, not 0, and such a residue would
// move a result that should be a whole number just below it, where the
// truncations of the ray table and the sky plane would lose a unit.
#pragma once

#include <cstdint>
#include <numbers>

#include "render/exact_sine.h"

inline double HeadingSine(uint16_t heading) {
  if (heading % 512 == 0) {
    constexpr double QuarterSine[4] = {0.0, 1.0, 0.0, -1.0};
    return QuarterSine[(heading / 512) % 4];
  }
  return ExactSine(heading * std::numbers::pi / 1024.0);
}

inline double HeadingCosine(uint16_t heading) {
  if (heading % 512 == 0) {
    constexpr double QuarterCosine[4] = {1.0, 0.0, -1.0, 0.0};
    return QuarterCosine[(heading / 512) % 4];
  }
  return ExactCosine(heading * std::numbers::pi / 1024.0);
}
