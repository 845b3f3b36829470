// Each screen row is a line of constant depth d = 100 - row on the ceiling,
// spanning a quarter turn of view (45 degrees to either side of the
// heading). The texture lies a quarter turn against the map: u runs with map
// y and v against map x, and it drifts 600/256 texels per unit the camera
// moves. Rows toward the horizon are darkened through an 8-pixel ordered
// dither.
#include "render/sky_plane.h"

#include <cstdint>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "render/heading_trig.h"
#include "vga/platform.h"

namespace {

constexpr int SkyRows = 84;
constexpr int32_t UnitScale = 16384;  // the sines as 2.14 fixed point
constexpr int32_t DriftPerCell = 600;

// Added to the row's darkening before it is divided by 8, by x mod 8.
constexpr int32_t DitherOffset[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void DrawSkyPlane() {
  const uint16_t heading = Camera.Heading;
  const uint16_t right_heading = static_cast<uint16_t>(heading + 512);
  // Conversions truncate toward zero; at quarter turns the values are exact.
  const int32_t sin_f = static_cast<int32_t>(HeadingSine(heading) * UnitScale);
  const int32_t cos_f = static_cast<int32_t>(HeadingCosine(heading) * UnitScale);
  const int32_t sin_r = static_cast<int32_t>(HeadingSine(right_heading) * UnitScale);
  const int32_t cos_r = static_cast<int32_t>(HeadingCosine(right_heading) * UnitScale);

  for (int row = 0; row < SkyRows; ++row) {
    const int32_t d = 100 - row;  // 100 down to 17: never zero
    // Each quotient is truncated on its own before the sum.
    const int32_t left_u = cos_f / d + sin_f / d;
    const int32_t left_v = cos_f / d - sin_f / d;
    const int32_t right_u = cos_r / d + sin_r / d;
    const int32_t right_v = cos_r / d - sin_r / d;
    // 8.8 texture coordinates; steps and starts wrap in 16 bits, so the
    // texture repeats every 256 texels.
    const uint16_t du = static_cast<uint16_t>((right_u - left_u) / 5);
    const uint16_t dv = static_cast<uint16_t>((right_v - left_v) / 5);
    uint16_t u = static_cast<uint16_t>(64 * left_u + DriftPerCell * Camera.Y);
    uint16_t v = static_cast<uint16_t>(64 * left_v - DriftPerCell * Camera.X);
    const int32_t darkening = 2880 / d - 24;  // 4 at row 0, 145 at row 83

    // The shades of the eight dither positions, and the texture as the
    // row reads it: u and v are kept in full registers and masked to their
    // low 16 bits where they index, which is the same as wrapping them.
    uint8_t shade[8];
    for (int i = 0; i < 8; ++i) shade[i] = static_cast<uint8_t>((darkening + DitherOffset[i]) / 8);
    const uint8_t* __restrict texture = CloudTexture;
    uint8_t* __restrict out = VgaScreen + row * ScreenWidth;
    uint32_t uu = u, vv = v;
    for (int x = 0; x < ScreenWidth; x += 8) {
      for (int i = 0; i < 8; ++i) {
        // Advance first, then sample.
        uu += du;
        vv += dv;
        const uint8_t texel = texture[(vv & 0xFF00) | ((uu >> 8) & 0xFF)];
        // Texels are 21..41 and shades at most 19: no underflow.
        out[x + i] = static_cast<uint8_t>(texel - shade[i]);
      }
    }
  }
}
