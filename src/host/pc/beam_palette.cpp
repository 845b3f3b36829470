#include "host/pc/beam_palette.h"

#include <algorithm>

#include "platform.h"

namespace {

// A refresh that is never shown (a hidden window) would otherwise collect
// writes for ever; past this many they are put in force at once. A fade
// writes 256 entries a frame, so a shown refresh stays far below it.
constexpr size_t WriteLimit = 16384;

}  // namespace

void ResetBeamPalette(BeamPalette& beam, const DacPalette& palette) {
  for (size_t i = 0; i < palette.size(); ++i) beam.AtStart[i] = ColourWord(palette[i]);
  beam.Writes.clear();
}

void RecordPaletteWrite(BeamPalette& beam, int line, uint8_t index, uint32_t colour) {
  line = std::clamp(line, 0, RefreshLines - 1);
  if (!beam.Writes.empty()) line = std::max(line, beam.Writes.back().Line);
  if (beam.Writes.size() >= WriteLimit) SettleBeamPalette(beam);
  beam.Writes.push_back({line, index, colour});
}

void SettleBeamPalette(BeamPalette& beam) {
  for (const PaletteWrite& w : beam.Writes) beam.AtStart[w.Index] = w.Colour;
  beam.Writes.clear();
}

void ComposeRefresh(const BeamPalette& beam, const uint8_t* screen, uint32_t* pixels, size_t pitch,
                    BorderColours& border) {
  std::array<uint32_t, 256> colour = beam.AtStart;
  auto next = beam.Writes.begin();
  const auto end = beam.Writes.end();
  // Puts in force every write made before the beam reached the line.
  const auto reach = [&](int line) {
    for (; next != end && next->Line <= line; ++next) colour[next->Index] = next->Colour;
  };

  border.Top = colour[0];
  for (int y = 0; y < ScreenHeight; ++y, screen += ScreenWidth, pixels += pitch) {
    reach(2 * y);
    border.Row[static_cast<size_t>(y)] = colour[0];
    for (int x = 0; x < ScreenWidth; ++x) pixels[x] = colour[screen[x]];
  }
  reach(PictureLines);
  border.Bottom = colour[0];
}

void ComposeBorder(const BeamPalette& beam, BorderColours& border) {
  uint32_t colour = beam.AtStart[0];
  auto next = beam.Writes.begin();
  const auto end = beam.Writes.end();
  const auto reach = [&](int line) {
    for (; next != end && next->Line <= line; ++next)
      if (next->Index == 0) colour = next->Colour;
  };
  border.Top = colour;
  for (int y = 0; y < ScreenHeight; ++y) {
    reach(2 * y);
    border.Row[static_cast<size_t>(y)] = colour;
  }
  reach(PictureLines);
  border.Bottom = colour;
}

void WriteDacEntry(DacPalette& palette, BeamPalette& beam, int line, uint8_t index, uint8_t red,
                   uint8_t green, uint8_t blue) {
  palette[index] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63),
                    static_cast<uint8_t>(blue & 63)};
  RecordPaletteWrite(beam, line, index, ColourWord(palette[index]));
}
