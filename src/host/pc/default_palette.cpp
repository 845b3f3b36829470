// The VGA default palette, derived from its construction rule rather than
// copied from a dump.
#include "host/pc/default_palette.h"

namespace {

// Entries 0..15 are the sixteen text colours: each primary that is present
// adds 42, the intensity bit adds 21 to all three channels. Colour 6 is the
// exception every PC monitor shows: its green is halved to 21, giving brown.
DacLevels TextColour(int index) {
  const int intensity = (index & 8) ? 21 : 0;
  DacLevels c{static_cast<uint8_t>(((index & 4) ? 42 : 0) + intensity),
              static_cast<uint8_t>(((index & 2) ? 42 : 0) + intensity),
              static_cast<uint8_t>(((index & 1) ? 42 : 0) + intensity)};
  if (index == 6) c.Green = 21;
  return c;
}

// Entries 16..31: the grey ramp, spaced by eye rather than linearly.
constexpr uint8_t GreyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Five levels from low to high in quarter steps; a half step rounds down
// (the 31 of 0..63 and the 49 of 45..63 in the table the BIOS holds).
std::array<uint8_t, 5> Ramp(int low, int high) {
  std::array<uint8_t, 5> r{};
  for (int i = 0; i < 5; ++i) {
    const int quarters = low * 4 + (high - low) * i;  // 4 * the exact level
    r[i] = static_cast<uint8_t>((quarters + 1) / 4);  // nearest, halves down
  }
  return r;
}

// One hue ring of 24 entries from blue through magenta, red, yellow, green
// and cyan back towards blue. In each sixth of the ring one channel moves
// across the ramp while the other two rest at the ramp's ends.
void HueRing(DacPalette& p, int first, int low, int high) {
  const auto r = Ramp(low, high);
  const uint8_t lo = r[0], hi = r[4];
  for (int step = 0; step < 24; ++step) {
    const int sixth = step / 4, k = step % 4;
    const uint8_t up = r[k], down = r[4 - k];
    DacLevels c{};
    switch (sixth) {
      case 0: c = {up, lo, hi}; break;     // blue -> magenta: red rises
      case 1: c = {hi, lo, down}; break;   // magenta -> red: blue falls
      case 2: c = {hi, up, lo}; break;     // red -> yellow: green rises
      case 3: c = {down, hi, lo}; break;   // yellow -> green: red falls
      case 4: c = {lo, hi, up}; break;     // green -> cyan: blue rises
      default: c = {lo, down, hi}; break;  // cyan -> blue: green falls
    }
    p[first + step] = c;
  }
}

}  // namespace

DacPalette DefaultVgaPalette() {
  DacPalette p{};
  for (int i = 0; i < 16; ++i) p[i] = TextColour(i);
  for (int i = 0; i < 16; ++i) p[16 + i] = {GreyRamp[i], GreyRamp[i], GreyRamp[i]};
  // Three brightnesses (full 63, medium 28, dim 16), each in three
  // saturations: strong (low end 0), moderate and pale.
  struct RingLevels {
    int Low, High;
  };
  constexpr RingLevels Rings[9] = {{0, 63},  {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                   {20, 28}, {0, 16},  {8, 16},  {11, 16}};
  for (int ring = 0; ring < 9; ++ring)
    HueRing(p, 32 + 24 * ring, Rings[ring].Low, Rings[ring].High);
  // Entries 248..255 stay black.
  return p;
}
