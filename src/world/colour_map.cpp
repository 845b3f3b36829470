// Neighbours are found by adding a fixed offset to the 16-bit linear index,
// so the cell left of column 0 is column 255 of the row above, and rows 0
// and 255 are neighbours.
#include "world/colour_map.h"

#include <cstdint>

#include "shared_state.h"

namespace {

constexpr uint8_t BaseColour = 20;
constexpr uint8_t LakeColour = 160;
constexpr uint8_t LakeLevel = 97;    // the flat a lake is found on
constexpr uint8_t LakeHeight = 107;  // ten units below it

// The 3 x 3 block around a cell, the centre excepted, and the cells two
// columns to either side and two rows above and below.
constexpr int LakeNeighbours[12] = {-1, -255, -256, -257, -2, -512, +2, +512, +1, +255, +256, +257};

uint8_t H(int index) { return HeightMap[static_cast<uint16_t>(index)]; }

// +1 when a < b, -1 when a > b, 0 when equal.
int Rise(uint8_t a, uint8_t b) { return (a < b) - (a > b); }

}  // namespace

void BuildColourMap() {
  for (int i = 0; i < 65536; ++i) {
    const uint8_t h = H(i);
    // One up for each step across the cell, toward higher columns and rows,
    // at which the height value increases: the left and upper neighbours
    // count in the opposite sense to the right and lower ones, so a peak or
    // a pit stays at 20.
    int v = BaseColour + Rise(H(i - 1), h) + Rise(H(i - 256), h) + Rise(h, H(i + 1)) +
            Rise(h, H(i + 256));

    bool lake = h == LakeLevel;
    for (int offset : LakeNeighbours) lake = lake && H(i + offset) == LakeLevel;
    if (lake) v = LakeColour;

    ColourMap[i] = static_cast<uint8_t>(v);
  }
  // Only once every colour exists, so lowering one lake cell changes no
  // other cell's colour.
  for (int i = 0; i < 65536; ++i)
    if (ColourMap[i] == LakeColour) HeightMap[i] = LakeHeight;
}
