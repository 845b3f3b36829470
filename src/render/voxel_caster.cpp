// Each column marches a ray 100 steps across the 256 x 256 map, nearest
// first. A step whose projected row rises above everything drawn so far in
// the column (the top) draws the span from that row down to the old top;
// what is left between row 100 and the highest terrain is the horizon
// colour, and row 100 is always written with it.
//
// Two things make it fast without changing a byte: the top is compared in
// the projection table's own units (5 per row), so a hidden step costs no
// division; and the columns are cast in pairs, whose rays are independent,
// so the processor overlaps the map reads of one with the other's.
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
constexpr unsigned UnitsPerRow = 5;  // a projection word is 5 * screen row

// One column's ray: an 8.8 fixed-point position whose second byte is the
// cell and its step. Only the low 16 bits of X and Y count: the cell is
// taken with a mask, so the carries above them are the map's wrap at 256
// cells, as a uint16_t's would be (held in full registers, it is faster).
struct Ray {
  uint32_t X, Y;
  uint32_t StepX, StepY;
  unsigned Top;  // 5 * the highest row drawn so far; rows top..198 are done
  unsigned TopRow;
  uint8_t* Column;
};

Ray StartRay(int column, uint16_t x, uint16_t y) {
  return {x, y, static_cast<uint16_t>(RayTable.XSteps[column]),
          static_cast<uint16_t>(RayTable.YSteps[column]), BottomRow * UnitsPerRow, BottomRow,
          VgaScreen + column};
}

// The maps as the caster reads them. The screen is written through a byte
// pointer, which could alias anything, so the compiler would otherwise
// reload these from the globals after every store.
struct Maps {
  const uint8_t* __restrict Heights;
  const uint8_t* __restrict Colours;
};

// Step k of a ray: advance first, then sample; draw the span if visible.
// `distance_row` is the projection table's row for step k.
inline void Advance(Ray& ray, const Maps& maps, int k, const uint16_t* __restrict distance_row) {
  ray.X += ray.StepX;
  ray.Y += ray.StepY;
  const uint32_t cell = (ray.Y & 0xFF00) | ((ray.X >> 8) & 0xFF);
  // A height byte of 128 or more reads into the next distance row; the
  // maps never hold one, and the table has rows up to 160.
  const unsigned p = distance_row[maps.Heights[cell]];
  if (p < ray.Top) {  // strictly: a row equal to the top is hidden
    // Near terrain is brighter: the shade runs from 80 at step 1 down to
    // 30 at step 100. The sum wraps as a byte.
    const uint8_t colour = static_cast<uint8_t>(maps.Colours[cell] + (161 - k) / 2);
    const unsigned first = p / UnitsPerRow;
    for (unsigned r = first; r < ray.TopRow; ++r) ray.Column[r * ScreenWidth] = colour;
    ray.TopRow = first;
    ray.Top = first * UnitsPerRow;
  }
}

// The horizon fill always writes row 100, even over terrain that reached it.
void FillHorizon(const Ray& ray) {
  unsigned r = HorizonRow;
  do {
    ray.Column[r * ScreenWidth] = HorizonColour;
  } while (++r < ray.TopRow);
}

}  // namespace

void CastVoxelColumns() {
  // Only the camera's low bytes count: the cell it stands in.
  const uint16_t x = static_cast<uint16_t>((Camera.X & 0xFF) << 8);
  const uint16_t y = static_cast<uint16_t>((Camera.Y & 0xFF) << 8);

  const Maps maps{HeightMap, ColourMap};
  const uint16_t* __restrict projection = ProjectionTable;

  for (int column = 0; column < ScreenWidth; column += 2) {
    Ray left = StartRay(column, x, y);
    Ray right = StartRay(column + 1, x, y);
    for (int k = 1; k <= Steps; ++k) {
      const uint16_t* distance_row = projection + 128 * k;
      Advance(left, maps, k, distance_row);
      Advance(right, maps, k, distance_row);
    }
    FillHorizon(left);
    FillHorizon(right);
  }
}
