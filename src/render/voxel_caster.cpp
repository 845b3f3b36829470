// Each column marches a ray 100 steps across the 256 x 256 map, nearest
// first. A step whose projected row rises above everything drawn so far in
// the column draws the span up to it; what is left above the highest terrain
// down from row 100 is the horizon colour.
#include "render/voxel_caster.h"

#include <cstdint>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "render/ray_table.h"
#include "vga/platform.h"

namespace {

constexpr int HorizonRow = 100;
constexpr int BottomRow = 199;  // never written: spans end at row 198
constexpr int Steps = 100;
constexpr uint8_t HorizonColour = 254;

}  // namespace

void CastVoxelColumns() {
  // Positions are 8.8 fixed point: the high byte is the cell, so the
  // uint16_t wrap is the map's wrap at 256 cells. Only the camera's low
  // bytes count.
  const uint16_t start_x = static_cast<uint16_t>((Camera.X & 0xFF) << 8);
  const uint16_t start_y = static_cast<uint16_t>((Camera.Y & 0xFF) << 8);

  for (int column = 0; column < ScreenWidth; ++column) {
    const uint16_t step_x = static_cast<uint16_t>(RayTable.XSteps[column]);
    const uint16_t step_y = static_cast<uint16_t>(RayTable.YSteps[column]);
    uint16_t x = start_x;
    uint16_t y = start_y;
    int top = BottomRow;  // rows top..198 are finished

    for (int k = 1; k <= Steps; ++k) {
      // Advance first, then sample: the first sample is a step ahead.
      x = static_cast<uint16_t>(x + step_x);
      y = static_cast<uint16_t>(y + step_y);
      const uint16_t cell = static_cast<uint16_t>((y & 0xFF00) | (x >> 8));
      const uint8_t height = HeightMap[cell];
      // A height byte of 128 or more reads into the next distance row; the
      // maps never hold one, and the table has rows up to 160.
      const int row = ProjectionTable[128 * k + height] / 5;
      if (row < top) {
        // Near terrain is brighter: the shade runs from 80 at step 1 down
        // to 30 at step 100. The sum wraps as a byte.
        const uint8_t colour = static_cast<uint8_t>(ColourMap[cell] + (161 - k) / 2);
        for (int r = row; r < top; ++r) VgaScreen[r * ScreenWidth + column] = colour;
        top = row;
      }
    }

    // The horizon fill always writes row 100, even over terrain that
    // reached it.
    int r = HorizonRow;
    do {
      VgaScreen[r * ScreenWidth + column] = HorizonColour;
    } while (++r < top);
  }
}
