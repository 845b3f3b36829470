#include "baseline_renderers.h"

#include <cstdint>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "platform.h"
#include "render/heading_trig.h"
#include "render/ray_table.h"

void BaselineCastVoxelColumns() {
  for (int c = 0; c < 320; ++c) {
    uint16_t x = static_cast<uint16_t>((Camera.X & 0xFF) << 8);
    uint16_t y = static_cast<uint16_t>((Camera.Y & 0xFF) << 8);
    int top = 199;
    for (int k = 1; k <= 100; ++k) {
      x = static_cast<uint16_t>(x + RayTable.XSteps[c]);
      y = static_cast<uint16_t>(y + RayTable.YSteps[c]);
      const uint16_t i = static_cast<uint16_t>((y >> 8) * 256 + (x >> 8));
      const int p = ProjectionTable[128 * k + HeightMap[i]];
      if (p / 5 < top) {
        for (int r = p / 5; r <= top - 1; ++r)
          VgaScreen[r * 320 + c] = static_cast<uint8_t>(ColourMap[i] + (161 - k) / 2);
        top = p / 5;
      }
    }
    VgaScreen[100 * 320 + c] = 254;
    for (int r = 101; r <= top - 1; ++r) VgaScreen[r * 320 + c] = 254;
  }
}

void BaselineDrawSkyPlane() {
  const uint16_t heading = Camera.Heading;
  const uint16_t right = static_cast<uint16_t>(heading + 512);
  const int32_t sin_f = static_cast<int32_t>(HeadingSine(heading) * 16384);
  const int32_t cos_f = static_cast<int32_t>(HeadingCosine(heading) * 16384);
  const int32_t sin_r = static_cast<int32_t>(HeadingSine(right) * 16384);
  const int32_t cos_r = static_cast<int32_t>(HeadingCosine(right) * 16384);
  constexpr int dither[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int r = 0; r <= 83; ++r) {
    const int32_t d = 100 - r;
    const int32_t left_u = cos_f / d + sin_f / d, left_v = cos_f / d - sin_f / d;
    const int32_t right_u = cos_r / d + sin_r / d, right_v = cos_r / d - sin_r / d;
    const uint16_t du = static_cast<uint16_t>((right_u - left_u) / 5);
    const uint16_t dv = static_cast<uint16_t>((right_v - left_v) / 5);
    uint16_t u = static_cast<uint16_t>(64 * left_u + 600 * Camera.Y);
    uint16_t v = static_cast<uint16_t>(64 * left_v - 600 * Camera.X);
    const int32_t l = 2880 / d - 24;
    for (int x = 0; x <= 319; ++x) {
      u = static_cast<uint16_t>(u + du);
      v = static_cast<uint16_t>(v + dv);
      const uint8_t texel = CloudTexture[(v >> 8) * 256 + (u >> 8)];
      VgaScreen[r * 320 + x] = static_cast<uint8_t>(texel - (l + dither[x % 8]) / 8);
    }
  }
}
