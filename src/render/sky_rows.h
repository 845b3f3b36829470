// Where each row of the sky samples the cloud texture and how much it is
// darkened: worked out once a frame and shared by the ways of drawing it.
#pragma once

#include <cstdint>

constexpr int SkyRows = 84;  // screen rows 0..83

// Pixel x of a row samples at U + (x + 1) * StepU, V + (x + 1) * StepV: the
// drawing advances first, then samples. All four are 8.8 texture coordinates
// that wrap at 65536, so the texture repeats every 256 texels; the texel is
// CloudTexture[(v & 0xFF00) | (u >> 8)], texture row v >> 8, column u >> 8.
// The pixel is that texel minus Shades[x % 16], wrapping as a byte.
struct SkyRow {
  uint16_t U, V;
  uint16_t StepU, StepV;
  const uint8_t* Shades;  // 16 bytes: the 8-pixel dither pattern twice
};

// Fills `rows` for Camera.Heading, Camera.X and Camera.Y.
void FindSkyRows(SkyRow (&rows)[SkyRows]);
