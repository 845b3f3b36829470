// A viewpoint at height value 80 looking level, the horizon at row 100 and a
// scale of 80: larger height values lie lower on the screen, and every value
// up to 80 is held at row 100. Each word is the row in fifths
// (ProjectionUnitsPerRow), limited to rows 100..200; row 200 lies just below
// the screen and stands for a point that is not seen.
#include "world/projection_table.h"

#include <cstdint>

#include "shared_state.h"

namespace {

constexpr int Distances = 160;  // rows 1..160 of the table
constexpr int EyeHeight = 80;   // height value of the viewpoint
constexpr int Scale = 80;
constexpr int BelowScreenRow = 200;

}  // namespace

void BuildProjectionTable() {
  for (int k = 1; k <= Distances; ++k) {
    for (int h = 0; h < ProjectionRowWords; ++h) {
      // (h - 80) * 80 is within -6400..3760; division truncates toward zero.
      const int16_t numerator = static_cast<int16_t>((h - EyeHeight) * Scale);
      const int32_t row = numerator / k + HorizonRow;
      int32_t v = ProjectionUnitsPerRow * row;
      if (v < ProjectionUnitsPerRow * HorizonRow) v = ProjectionUnitsPerRow * HorizonRow;
      if (v > ProjectionUnitsPerRow * BelowScreenRow) v = ProjectionUnitsPerRow * BelowScreenRow;
      ProjectionTable[k * ProjectionRowWords + h] = static_cast<uint16_t>(v);
    }
  }
}
