// Palette writes as the display beam meets them.
//
// A refresh of mode 13h is 449 scanlines. Here lines 0..399 carry the
// picture, each of the 200 rows scanned twice (row y on lines 2y and
// 2y + 1); lines 400..448 are the bottom border, the retrace and the top
// border of the next picture. A palette write takes effect from the line the
// beam has reached when it is made, so a colour changed while a refresh is
// being scanned shows in the new colour only below that line.
//
// The host records each write of a refresh with its line and, when it shows
// the refresh, builds the picture row by row in the palette in force there.
// Colours here are 0x00RRGGBB words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/pc/default_palette.h"

constexpr int RefreshLines = 449;
constexpr int PictureLines = 400;  // lines 0..399: row y is lines 2y, 2y + 1

// A level triple as the word the window shows it with.
constexpr uint32_t ColourWord(const DacLevels& c) {
  return uint32_t{DacLevelTo8Bit(c.Red)} << 16 | uint32_t{DacLevelTo8Bit(c.Green)} << 8 |
         DacLevelTo8Bit(c.Blue);
}

struct PaletteWrite {
  int Line;  // 0..448
  uint8_t Index;
  uint32_t Colour;
};

struct BeamPalette {
  std::array<uint32_t, 256> AtStart{};  // in force as the refresh began
  std::vector<PaletteWrite> Writes;     // this refresh's, lines never decreasing
};

// Every entry from the given palette, no writes pending.
void ResetBeamPalette(BeamPalette& beam, const DacPalette& palette);

// Records a write made with the beam on the given line (clamped to the
// refresh). A line before that of an earlier write of the same refresh is
// taken as that line: the beam only moves down.
void RecordPaletteWrite(BeamPalette& beam, int line, uint8_t index, uint32_t colour);

// Ends a refresh: every write is in force from the start of the next one.
void SettleBeamPalette(BeamPalette& beam);

// A write of one DAC entry at the given beam line: the entry keeps the low
// six bits of each level, as the DAC did, and shows from that line on.
void WriteDacEntry(DacPalette& palette, BeamPalette& beam, int line, uint8_t index, uint8_t red,
                   uint8_t green, uint8_t blue);

// Entry 0, the border colour, where the picture does not reach.
struct BorderColours {
  uint32_t Top;                   // above the picture: as the refresh began
  uint32_t Bottom;                // below it: as the beam left the last row
  std::array<uint32_t, 200> Row;  // beside row y: as the beam began the row
};

// The picture of one refresh: row y of screen (320 bytes a row) through the
// palette in force as the beam began the row (line 2y; a write made during
// a row's second line shows from the next row, never early). Writes the
// 320 x 200 colour words at pixels, pitch words apart row to row.
void ComposeRefresh(const BeamPalette& beam, const uint8_t* screen, uint32_t* pixels, size_t pitch,
                    BorderColours& border);

// Entry 0 alone as ComposeRefresh finds it, for a picture drawn apart from
// its border.
void ComposeBorder(const BeamPalette& beam, BorderColours& border);
