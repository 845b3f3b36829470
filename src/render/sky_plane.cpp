// Each screen row is a line of constant depth d = 100 - row on the ceiling,
// spanning a quarter turn of view (45 degrees to either side of the
// heading). The texture lies a quarter turn against the map: u runs with map
// y and v against map x, and it drifts 600/256 texels per unit the camera
// moves. Rows toward the horizon are darkened through an 8-pixel ordered
// dither.
//
// This is the portable drawing, a row at a time; x86 processors with SSE4.1
// draw 16 pixels at a time instead (sky_pixel_groups.cpp). Both take the
// rows from FindSkyRows below.
#include "render/sky_plane.h"

#include <cstdint>

#include "platform.h"
#include "render/heading_trig.h"
#include "render/sky_rows.h"
#include "shared_state.h"

namespace {

constexpr int32_t UnitScale = 16384;  // the sines as 2.14 fixed point
constexpr int32_t DriftPerCell = 600;
constexpr int ShadePeriod = 16;  // two of the dither's 8 pixels: one byte vector

// The shades of every row at x mod 16, worked out when compiling: the row's
// darkening (4 at row 0, 145 at row 83) plus the dither offset of x mod 8,
// divided by 8, so 0..19.
struct SkyShadeTable {
  uint8_t Row[SkyRows][ShadePeriod];
};
constexpr SkyShadeTable BuildSkyShades() {
  constexpr int32_t DitherOffset[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  SkyShadeTable table{};
  for (int row = 0; row < SkyRows; ++row) {
    const int32_t darkening = 2880 / (100 - row) - 24;
    for (int x = 0; x < ShadePeriod; ++x)
      table.Row[row][x] = static_cast<uint8_t>((darkening + DitherOffset[x % 8]) / 8);
  }
  return table;
}
constexpr SkyShadeTable SkyShades = BuildSkyShades();

// Division by a row's depth d (17..100) as a multiplication: four division
// instructions a row were most of the time the rows took to work out. With
// m = ceil(2^32 / d) = (2^32 + e) / d, 0 <= e < d, and 0 <= n = q d + r
// (0 <= r < d): n m / 2^32 = q + r / d + n e / (d 2^32), and n e < 2^32
// keeps that below q + 1 for every n up to UnitScale, the largest sine. So
// the high half of n m is exactly n / d.
struct DepthReciprocalTable {
  uint32_t Row[SkyRows];
};
constexpr DepthReciprocalTable BuildDepthReciprocals() {
  DepthReciprocalTable table{};
  for (int row = 0; row < SkyRows; ++row) {
    const uint64_t d = 100 - row;
    table.Row[row] = static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d);
  }
  return table;
}
constexpr DepthReciprocalTable DepthReciprocals = BuildDepthReciprocals();

// The argument above, checked when compiling. The high half of n m never
// decreases as n grows, so it is q for every n in q d .. q d + d - 1 when it
// is q at both ends.
constexpr bool DepthReciprocalsAreExact() {
  for (int row = 0; row < SkyRows; ++row) {
    const uint64_t d = 100 - row, m = DepthReciprocals.Row[row];
    for (uint64_t q = 0; q * d <= UnitScale; ++q)
      if (((q * d * m) >> 32) != q || (((q * d + d - 1) * m) >> 32) != q) return false;
  }
  return true;
}
static_assert(DepthReciprocalsAreExact());

// A sine (|n| <= UnitScale) kept as magnitude and sign, so that its
// quotients by the depths are truncated toward zero as the division operator
// does.
struct Numerator {
  uint32_t Magnitude;
  int32_t SignMask;  // all ones if negative, else 0: (x ^ mask) - mask is x with the sign
};
constexpr Numerator MakeNumerator(int32_t n) {
  return {static_cast<uint32_t>(n < 0 ? -n : n), n < 0 ? -1 : 0};
}
constexpr int32_t DivideByDepth(const Numerator& n, uint32_t reciprocal) {
  const auto quotient = static_cast<int32_t>((uint64_t{n.Magnitude} * reciprocal) >> 32);
  return (quotient ^ n.SignMask) - n.SignMask;
}

}  // namespace

void FindSkyRows(SkyRow (&rows)[SkyRows]) {
  const uint16_t heading = Camera.Heading;
  const uint16_t right_heading = static_cast<uint16_t>(heading + 512);
  // Conversions truncate toward zero; at quarter turns the values are exact.
  const Numerator sin_f = MakeNumerator(static_cast<int32_t>(HeadingSine(heading) * UnitScale));
  const Numerator cos_f = MakeNumerator(static_cast<int32_t>(HeadingCosine(heading) * UnitScale));
  const Numerator sin_r =
      MakeNumerator(static_cast<int32_t>(HeadingSine(right_heading) * UnitScale));
  const Numerator cos_r =
      MakeNumerator(static_cast<int32_t>(HeadingCosine(right_heading) * UnitScale));
  const int32_t drift_u = DriftPerCell * Camera.Y;
  const int32_t drift_v = -DriftPerCell * Camera.X;

  for (int row = 0; row < SkyRows; ++row) {
    // Divided by the depth d = 100 - row, each quotient truncated on its
    // own before the sums.
    const uint32_t reciprocal = DepthReciprocals.Row[row];
    const int32_t cos_fd = DivideByDepth(cos_f, reciprocal),
                  sin_fd = DivideByDepth(sin_f, reciprocal);
    const int32_t cos_rd = DivideByDepth(cos_r, reciprocal),
                  sin_rd = DivideByDepth(sin_r, reciprocal);
    const int32_t left_u = cos_fd + sin_fd;
    const int32_t left_v = cos_fd - sin_fd;
    const int32_t right_u = cos_rd + sin_rd;
    const int32_t right_v = cos_rd - sin_rd;
    // Starts and steps wrap in 16 bits.
    rows[row] = {static_cast<uint16_t>(64 * left_u + drift_u),
                 static_cast<uint16_t>(64 * left_v + drift_v),
                 static_cast<uint16_t>((right_u - left_u) / 5),
                 static_cast<uint16_t>((right_v - left_v) / 5), SkyShades.Row[row]};
  }
}

void DrawSkyRows() {
  SkyRow rows[SkyRows];
  FindSkyRows(rows);
  const uint8_t* __restrict texture = CloudTexture;

  for (int row = 0; row < SkyRows; ++row) {
    // First the texel index of every pixel of the row. With no load from
    // the texture in it, the compiler turns this loop into vector code.
    uint16_t index[ScreenWidth];
    uint16_t u = rows[row].U, v = rows[row].V;
    const uint16_t step_u = rows[row].StepU, step_v = rows[row].StepV;
    for (int x = 0; x < ScreenWidth; ++x) {
      // Advance first, then sample.
      u = static_cast<uint16_t>(u + step_u);
      v = static_cast<uint16_t>(v + step_v);
      index[x] = static_cast<uint16_t>((v & 0xFF00) | (u >> 8));
    }

    // Then the texels, darkened by the dither position's shade; the eight
    // shades stay in registers.
    uint8_t shade[8];
    for (int i = 0; i < 8; ++i) shade[i] = rows[row].Shades[i];
    uint8_t* __restrict out = VgaScreen + row * ScreenWidth;
    for (int x = 0; x < ScreenWidth; x += 8)
      for (int i = 0; i < 8; ++i)
        out[x + i] = static_cast<uint8_t>(texture[index[x + i]] - shade[i]);
  }
}

namespace {

// The fastest drawing this processor can run.
void (*FastestSky())() {
#if SCAPE_HAS_SSE41_PATHS
  if (Sse41Available()) return DrawSkyPixelGroups;
#endif
  return DrawSkyRows;
}

}  // namespace

void DrawSkyPlane() {
  // Chosen once: the processor does not change during the run.
  static void (*const draw)() = FastestSky();
  draw();
}
