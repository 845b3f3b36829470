// Palette writes shown from the line the beam had reached.
#include "host/pc/beam_palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform.h"

namespace {

constexpr uint32_t Before = 0x102030, After = 0xA0B0C0, Later = 0x405060;

struct Refresh {
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(ScreenPixels);
  BorderColours Border{};
};

Refresh Compose(const BeamPalette& beam, const std::vector<uint8_t>& screen) {
  Refresh r;
  ComposeRefresh(beam, screen.data(), r.Pixels.data(), ScreenWidth, r.Border);
  return r;
}

BeamPalette AllEntries(uint32_t colour) {
  BeamPalette beam;
  beam.AtStart.fill(colour);
  return beam;
}

// Row y is scanned on lines 2y and 2y + 1; a write shows from the first row
// the beam begins at or after its line, never earlier.
TEST(BeamPalette, AWriteShowsFromTheRowTheBeamBeganAfterIt) {
  const std::vector<uint8_t> screen(ScreenPixels, 7);
  for (int line : {0, 1, 2, 3, 57, 398, 399, 400, 448}) {
    BeamPalette beam = AllEntries(Before);
    RecordPaletteWrite(beam, line, 7, After);
    const Refresh r = Compose(beam, screen);
    for (int y = 0; y < ScreenHeight; ++y) {
      const uint32_t expected = 2 * y >= line ? After : Before;
      ASSERT_EQ(r.Pixels[static_cast<size_t>(y) * ScreenWidth], expected) << line << " " << y;
      ASSERT_EQ(r.Pixels[static_cast<size_t>(y) * ScreenWidth + 319], expected) << line << " " << y;
    }
    // Entry 0 was not written: the border keeps its colour everywhere.
    EXPECT_EQ(r.Border.Top, Before);
    EXPECT_EQ(r.Border.Row[0], Before);
    EXPECT_EQ(r.Border.Bottom, Before);
  }
}

// The timing colours: entry 0 rewritten during the refresh makes bands in
// the border and in the background pixels alike; above the picture is what
// the refresh began with, below it what was in force as the beam left it.
TEST(BeamPalette, EntryZeroBandsTheBorderAndTheBackground) {
  std::vector<uint8_t> screen(ScreenPixels, 9);
  for (int y = 0; y < ScreenHeight; ++y) screen[static_cast<size_t>(y) * ScreenWidth + 100] = 0;
  BeamPalette beam = AllEntries(Before);
  RecordPaletteWrite(beam, 0, 0, After);
  RecordPaletteWrite(beam, 41, 0, Later);
  RecordPaletteWrite(beam, 130, 0, Before);
  RecordPaletteWrite(beam, 420, 0, After);  // in the bottom border's lines, after its start
  const Refresh r = Compose(beam, screen);

  EXPECT_EQ(r.Border.Top, Before);
  EXPECT_EQ(r.Border.Bottom, Before);
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint32_t expected = 2 * y >= 130 ? Before : 2 * y >= 41 ? Later : After;
    EXPECT_EQ(r.Border.Row[static_cast<size_t>(y)], expected) << y;
    EXPECT_EQ(r.Pixels[static_cast<size_t>(y) * ScreenWidth + 100], expected) << y;
    EXPECT_EQ(r.Pixels[static_cast<size_t>(y) * ScreenWidth + 101], Before) << y;
  }
}

// The border alone is the border ComposeRefresh finds, whatever else is
// written meanwhile: entry 0's writes before the first row, in it, past
// the last, and writes to other entries between them.
TEST(BeamPalette, TheBorderAloneIsTheComposedRefreshsBorder) {
  const std::vector<uint8_t> screen(ScreenPixels, 0);
  const std::vector<std::vector<PaletteWrite>> cases = {
      {},
      {{0, 0, After}},
      {{1, 0, After}, {1, 5, Later}, {2, 0, Later}},
      {{41, 0, Later}, {130, 7, After}, {130, 0, Before}, {399, 0, After}, {400, 0, Later}},
      {{448, 0, After}},
  };
  for (const std::vector<PaletteWrite>& writes : cases) {
    BeamPalette beam = AllEntries(Before);
    for (const PaletteWrite& w : writes) RecordPaletteWrite(beam, w.Line, w.Index, w.Colour);
    const Refresh composed = Compose(beam, screen);
    BorderColours alone{};
    ComposeBorder(beam, alone);
    SCOPED_TRACE(writes.size());
    EXPECT_EQ(alone.Top, composed.Border.Top);
    EXPECT_EQ(alone.Row, composed.Border.Row);
    EXPECT_EQ(alone.Bottom, composed.Border.Bottom);
  }
}

// After a refresh every write is in force from the top of the next, the
// last write to an entry winning; and the beam never goes back up: a write
// given an earlier line than one before it shows where that one did.
TEST(BeamPalette, SettlingCarriesTheLastWritesIntoTheNextRefresh) {
  const std::vector<uint8_t> screen(ScreenPixels, 3);
  BeamPalette beam = AllEntries(Before);
  RecordPaletteWrite(beam, 300, 3, After);
  RecordPaletteWrite(beam, 10, 3, Later);  // made after the one above
  Refresh r = Compose(beam, screen);
  EXPECT_EQ(r.Pixels[149 * ScreenWidth], Before);
  EXPECT_EQ(r.Pixels[150 * ScreenWidth], Later);

  SettleBeamPalette(beam);
  EXPECT_TRUE(beam.Writes.empty());
  r = Compose(beam, screen);
  EXPECT_EQ(r.Pixels[0], Later);
  EXPECT_EQ(r.Pixels[ScreenPixels - 1], Later);
}

TEST(BeamPalette, ResetTakesThePaletteAsEightBitColours) {
  DacPalette palette{};
  palette[0] = {63, 0, 0};
  palette[255] = {1, 32, 63};
  BeamPalette beam;
  RecordPaletteWrite(beam, 5, 1, After);
  ResetBeamPalette(beam, palette);
  EXPECT_TRUE(beam.Writes.empty());
  EXPECT_EQ(beam.AtStart[0], 0xFF0000u);
  EXPECT_EQ(beam.AtStart[255],
            uint32_t{DacLevelTo8Bit(1)} << 16 | uint32_t{DacLevelTo8Bit(32)} << 8 | 0xFFu);
}

}  // namespace
