// A viewpoint at height value 80 looking level, the horizon at row 100 and a
// scale of 80: larger height values lie lower on the screen, and every value
// up to 80 is held at row 100. The factor 5 makes each word a position in
// steps of five per screen row.
#include "world/projection_table.h"

#include <cstdint>

#include "shared_state.h"

void BuildProjectionTable() {
  for (int k = 1; k <= 160; ++k) {
    for (int h = 0; h <= 127; ++h) {
      // (h - 80) * 80 is within -6400..3760; division truncates toward zero.
      const int16_t numerator = static_cast<int16_t>((h - 80) * 80);
      const int32_t row = numerator / k + 100;
      int32_t v = 5 * row;
      if (v < 500) v = 500;
      if (v > 1000) v = 1000;
      ProjectionTable[k * 128 + h] = static_cast<uint16_t>(v);
    }
  }
}
