// The texture grows row by row from a random walk, each cell from the three
// cells above it plus noise; twenty smoothing passes blur it, and a remap
// puts it into the sky colours 21..41. All of it works in place in the one
// buffer, on the 16-bit linear index: the cell right of column 255 is column
// 0 of the next row, and row 0 follows row 255.
#include "world/cloud_texture.h"

#include <cstdint>

#include "shared_state.h"
#include "world/random.h"

namespace {

constexpr int MaxIntensity = 56;
constexpr int SmoothingPasses = 20;

uint8_t& T(int index) { return CloudTexture[static_cast<uint16_t>(index)]; }

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void BuildCloudTexture() {
  Randomize();
  GrowCloudTexture();
  SmoothCloudTexture();
  RemapCloudTexture();
}

void GrowCloudTexture() {
  for (int i = 0; i < 65536; ++i) T(i) = 0;

  // The first row: a walk from 15, clamped to 0..20 at every step.
  int w = 15;
  for (int c = 0; c <= 255; ++c) {
    w = Clamp(w + static_cast<int>(Random(9)) - 4, 0, 20);
    T(c) = static_cast<uint8_t>(w);
  }

  // Rows 1..255, then 0..255 again: the walk only seeds the first sweep.
  // The noise is drawn before the cells are read. Above-right of column 255
  // is column 0 of this same row, already updated.
  for (int r = 1; r <= 512; ++r) {
    for (int c = 0; c <= 255; ++c) {
      const int n = static_cast<int>(Random(18));
      const int i = r * 256 + c;
      const int v = (T(i - 257) + T(i - 256) + T(i - 255)) / 3 + n - 8;
      T(i) = static_cast<uint8_t>(Clamp(v, 0, MaxIntensity));
    }
  }
}

void SmoothCloudTexture() {
  for (int pass = 0; pass < SmoothingPasses; ++pass) SmoothCloudTexturePass();
}

void SmoothCloudTexturePass() {
  // In place and ascending: the three cells read ahead still hold the last
  // pass's values, except where the index wraps past 65535 into row 0,
  // which this pass has already smoothed.
  for (int i = 0; i < 65536; ++i)
    T(i) = static_cast<uint8_t>((T(i) + T(i + 1) + T(i + 256) + T(i + 257)) / 4);
}

void RemapCloudTexture() {
  // Intensities up to 15 become 21, 56 becomes 41.
  for (int i = 0; i < 65536; ++i) {
    const int v = T(i) - 15;
    T(i) = static_cast<uint8_t>((v < 0 ? 0 : v) / 2 + 21);
  }
}
