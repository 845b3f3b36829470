#include "vga/palette_fades.h"

#include <cstdint>

#include "platform.h"

namespace {

// If above high, high; then, if below low, low.
int Clamp(int v, int low, int high) {
  if (v > high) v = high;
  if (v < low) v = low;
  return v;
}

void SetLevels(int index, int red, int green, int blue) {
  SetDacColour(static_cast<uint8_t>(index), static_cast<uint8_t>(red), static_cast<uint8_t>(green),
               static_cast<uint8_t>(blue));
}

void FadeStep(int v) {
  SetLevels(255, v, v, v);
  SetLevels(254, v / 2, v / 2, v / 2);
  WaitRetrace();
}

}  // namespace

void BlackPalette() {
  for (int index = 0; index <= 255; ++index) SetLevels(index, 0, 0, 0);
}

void FadeInTextColours() {
  for (int v = 0; v <= 63; ++v) FadeStep(v);
}

void FadeOutTextColours() {
  for (int v = 62; v >= 0; --v) FadeStep(v);
}

// Later writes replace earlier ones; the whole screen is 0 while this runs,
// so only the final values are ever seen. The darkest end of every ramp is
// (0, 8, 12), the horizon colour, into which distant things fade.
void LoadLandscapePalette() {
  for (int i = 1; i <= 255; ++i) SetLevels(i, 63, 63, 63);
  // Terrain. Entry 160 is written here and again, finally, as water.
  for (int i = 45; i <= 160; ++i)
    SetLevels(i, Clamp(3 * (i - 50), 0, 63), Clamp(2 * (i - 60), 8, 63),
              Clamp((2 * (i - 70)) / 3, 12, 63));
  // Sky.
  for (int i = 1; i <= 44; ++i) {
    const int t = 3 * (i - 1 - 20);
    SetLevels(i, Clamp(t, 0, 63), Clamp(t + 16, 8, 63), Clamp(t + 32, 12, 63));
  }
  // Water.
  for (int i = 160; i <= 229; ++i) {
    const int u = 4 * (i - 160 - 30);
    SetLevels(i, Clamp(u / 4, 0, 63), Clamp(u / 3, 8, 63), Clamp(u / 2, 12, 63));
  }
  // The greys of the lettering.
  for (int i = 230; i <= 245; ++i) {
    const int k = 4 * (i - 230);
    SetLevels(i, k, k < 8 ? 8 : k, k < 12 ? 12 : k);
  }
  SetLevels(254, 0, 8, 12);
  SetLevels(253, 16, 24, 16);
}
