// Each column marches a ray 100 steps across the 256 x 256 map, nearest
// first. A step whose projected row rises above everything drawn so far in
// the column (the top) draws the span from that row down to the old top;
// what is left between row 100 and the highest terrain is the horizon
// colour, and row 100 is always written with it.
//
// This is the portable cast, a pair of columns at a time; x86 processors
// with AVX2 or SSE4.1, and browsers, cast 16 at a time instead
// (column_group_caster.cpp).
// Three things make it fast without changing a byte of the result:
// - The top is compared in the projection table's own units (5 a row), so
//   a hidden step costs no division.
// - Columns are cast in pairs. Their rays are independent, so the processor
//   overlaps the map reads of one with the other's.
// - Most spans are one or two rows long, and a loop over so few rows ends
//   where the processor cannot foresee. So the two rows just above the old
//   top always take the span's colour, and only a longer span loops for the
//   rest. Rows above the top are not finished: whatever lands there is
//   written again by a farther span or by the horizon fill. Only rows 98
//   and 99, above the landscape, would keep it, and they are put back as
//   they were at the end.
#include "render/voxel_caster.h"

#include <cstdint>
#include <cstring>

#include "platform.h"
#include "render/ray_table.h"
#include "shared_state.h"

namespace {

constexpr int BlindRows = 2;  // written above the top for every span

// One column's ray: an 8.8 fixed-point position whose second byte is the
// cell, and its step. Only the low 16 bits of X and Y count: the cell is
// taken with masks, so the carries above them are the map's wrap at 256
// cells, as a uint16_t's would be (held in full registers, it is faster).
struct Ray {
  uint32_t X, Y;
  uint32_t StepX, StepY;
  unsigned Top;       // 5 * the highest row drawn so far; rows top..198 are done
  uint8_t* TopPixel;  // the column's pixel in that row
  uint8_t* Column;    // its pixel in row 0
};

Ray StartRay(int column, uint16_t x, uint16_t y) {
  uint8_t* pixel = VgaScreen + column;
  return {x,
          y,
          static_cast<uint16_t>(RayTable.XSteps[column]),
          static_cast<uint16_t>(RayTable.YSteps[column]),
          BottomRow * ProjectionUnitsPerRow,
          pixel + BottomRow * ScreenWidth,
          pixel};
}

// The maps as the caster reads them. The screen is written through byte
// pointers, which could alias anything, so the compiler would otherwise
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
    const uint8_t colour = static_cast<uint8_t>(maps.Colours[cell] + StepShade(k));  // wraps
    const unsigned first = p / ProjectionUnitsPerRow;
    uint8_t* const span_top = ray.Column + first * ScreenWidth;
    for (int r = 1; r <= BlindRows; ++r) ray.TopPixel[-r * ScreenWidth] = colour;
    for (uint8_t* pixel = span_top; pixel < ray.TopPixel - BlindRows * ScreenWidth;
         pixel += ScreenWidth)
      *pixel = colour;
    ray.TopPixel = span_top;
    ray.Top = first * ProjectionUnitsPerRow;
  }
}

// The horizon fill always writes row 100, even over terrain that reached it.
void FillHorizon(const Ray& ray) {
  uint8_t* pixel = ray.Column + HorizonRow * ScreenWidth;
  do {
    *pixel = HorizonColour;
    pixel += ScreenWidth;
  } while (pixel < ray.TopPixel);
}

}  // namespace

void CastColumnPairs() {
  // The rows that the blind writes above row 100 may touch.
  constexpr int SavedFirstRow = HorizonRow - BlindRows;
  uint8_t saved[BlindRows * ScreenWidth];
  std::memcpy(saved, VgaScreen + SavedFirstRow * ScreenWidth, sizeof saved);

  // Only the camera's low bytes count: the cell it stands in.
  const uint16_t x = static_cast<uint16_t>((Camera.X & 0xFF) << 8);
  const uint16_t y = static_cast<uint16_t>((Camera.Y & 0xFF) << 8);
  const Maps maps{HeightMap, ColourMap};
  const uint16_t* __restrict projection = ProjectionTable;

  for (int column = 0; column < ScreenWidth; column += 2) {
    Ray left = StartRay(column, x, y);
    Ray right = StartRay(column + 1, x, y);
    for (int k = 1; k <= CasterSteps; ++k) {
      const uint16_t* distance_row = projection + ProjectionRowWords * k;
      Advance(left, maps, k, distance_row);
      Advance(right, maps, k, distance_row);
    }
    FillHorizon(left);
    FillHorizon(right);
  }

  std::memcpy(VgaScreen + SavedFirstRow * ScreenWidth, saved, sizeof saved);
}

namespace {

// The fastest cast this processor can run.
void (*FastestCast())() {
#if SCAPE_HAS_AVX2_PATHS
  if (Avx2Available()) return CastAvx2ColumnGroups;
#endif
#if SCAPE_HAS_SSE41_PATHS
  if (Sse41Available()) return CastColumnGroups;
#endif
  return CastColumnPairs;
}

}  // namespace

void CastVoxelColumns() {
  // Chosen once: the processor does not change during the run.
  static void (*const cast)() = FastestCast();
  cast();
}
