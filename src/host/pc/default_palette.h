// The VGA BIOS default 256-colour palette, as mode 13h loads it.
#pragma once

#include <array>
#include <cstdint>

struct DacLevels {
  uint8_t Red, Green, Blue;  // 0..63 each
};
using DacPalette = std::array<DacLevels, 256>;

// Built from the palette's documented construction: 16 text colours, a grey
// ramp of 16, nine hue rings of 24 and 8 black entries.
DacPalette DefaultVgaPalette();

// A 6-bit DAC level as an 8-bit channel: (v * 255 + 31) / 63 rounds v * 255
// / 63 to the nearest integer (63 / 2 rounds down to 31, and no v * 255 is
// an odd multiple of 63 / 2), so 0 maps to 0, 63 to 255, and the steps are
// as even as 8 bits allow.
constexpr uint8_t DacLevelTo8Bit(uint8_t level) {
  return static_cast<uint8_t>((level * 255 + 31) / 63);
}
