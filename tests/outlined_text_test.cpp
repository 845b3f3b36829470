// Outlined text, mostly on a small fixture font that makes faults visible.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/program_driver.h"
#include "host/pc/rom_font.h"
#include "platform.h"
#include "vga/outlined_text.h"

namespace {

// Three different values, so each byte tells what was drawn last. Background is not 0, so a stray
// write of 0 also counts as a change.
constexpr uint8_t Ink = 200, Outline = 100, Background = 7;

// '|' has ink in glyph column 7 on every row; '#' is a full block; every
// other code is blank.
struct FixtureFont {
  // Sixteen bytes a code, one for each glyph row, with the top bit leftmost: 0x01 is column 7.
  uint8_t Glyphs[256 * 16] = {};
  FixtureFont() {
    for (int j = 0; j < 16; ++j) {
      Glyphs['|' * 16 + j] = 0x01;
      Glyphs['#' * 16 + j] = 0xFF;
    }
  }
};
// Lives as long as the program, because Prepare leaves FontGlyphs pointing into it.
const FixtureFont Fixture;

// Resets the whole screen buffer, including the bytes past the visible 64000, so that writes there
// can be detected too.
void Prepare(const uint8_t* font) {
  FontGlyphs = font;
  TextColour = Ink;
  OutlineColour = Outline;
  std::memset(VgaScreen, Background, sizeof VgaScreen);
}

int Changed(int offset) { return VgaScreen[offset] != Background; }

TEST(OutlinedText, EmptyStringDrawsNothing) {
  Prepare(Fixture.Glyphs);
  DrawOutlinedText(80, 100, "");
  for (int i = 0; i < 65536; ++i) ASSERT_FALSE(Changed(i)) << i;
}

TEST(OutlinedText, BlockGetsOutlineLeftAndAboveButNotRightOrBelow) {
  Prepare(Fixture.Glyphs);
  DrawOutlinedText(10, 50, "#");  // cell: columns 18..25, rows 50..65
  for (int y = 45; y < 70; ++y) {
    for (int x = 10; x < 30; ++x) {
      const bool ink = x >= 18 && x <= 25 && y >= 50 && y <= 65;
      // The outline has no corner: pixel (17, 49) must stay background, as must column 26 and row
      // 66.
      const bool outline = (x == 17 && y >= 50 && y <= 65) || (y == 49 && x >= 18 && x <= 25);
      EXPECT_EQ(VgaScreen[y * 320 + x], ink       ? Ink
                                        : outline ? Outline
                                                  : Background)
          << x << "," << y;
    }
  }
}

TEST(OutlinedText, ASpaceStillOutlinesThePreviousGlyphsLastColumn) {
  Prepare(Fixture.Glyphs);
  DrawOutlinedText(0, 20, "|");  // ink in column 15, cell 1 only
  EXPECT_FALSE(Changed(30 * 320 + 16));
  // Drawn over the first text without clearing. The space has no ink of its own, so column 16 can
  // only come from the bar's ink in column 15.
  DrawOutlinedText(0, 20, "| ");  // the space's pass writes column 16
  for (int y = 20; y < 36; ++y) {
    EXPECT_EQ(VgaScreen[y * 320 + 15], Ink);
    EXPECT_EQ(VgaScreen[y * 320 + 14], Outline);
    EXPECT_EQ(VgaScreen[y * 320 + 16], Outline) << y;
  }
}

TEST(OutlinedText, ExistingInkColourNextToTheRegionDrawsOutline) {
  Prepare(Fixture.Glyphs);
  // This pixel is not part of the text, yet its colour alone makes it count as ink: the pixel to
  // its right and the one above it get outlined.
  VgaScreen[100 * 320 + 87] = Ink;  // left of the first cell's grown column
  DrawOutlinedText(80, 100, " ");   // a blank glyph: the grown region is 87..95
  EXPECT_EQ(VgaScreen[100 * 320 + 88], Outline);
  EXPECT_EQ(VgaScreen[99 * 320 + 87], Outline);
  EXPECT_EQ(VgaScreen[100 * 320 + 87], Ink);
}

TEST(OutlinedText, TheRowAboveRowZeroIsTheHiddenEndOfTheScreen) {
  Prepare(Fixture.Glyphs);
  DrawOutlinedText(0, 0, "#");
  // Row -1 of columns 8..15 is offset 65536 - 320 + column.
  for (int x = 8; x < 16; ++x) EXPECT_EQ(VgaScreen[65216 + x], Outline) << x;
  // Starts below the glyph's 16 rows and stops at the end of the visible screen, since the hidden
  // bytes hold the outline checked above.
  for (int i = 16 * 320; i < 64000; ++i) ASSERT_FALSE(Changed(i)) << "visible byte " << i;
}

TEST(OutlinedText, PleaseWaitStaysInsideItsCellsAndOutline) {
  Prepare(RomFont8x16);
  DrawOutlinedText(80, 100, "Please Wait...");
  int ink = 0;
  for (int i = 0; i < 65536; ++i) {
    if (!Changed(i)) continue;
    const int x = i % 320, y = i / 320;
    // Fourteen characters of 8 columns, the first at 80 + 8, fill columns 88 to 199. The outline
    // adds one column at the left and one row above, and nothing past column 199.
    if (VgaScreen[i] == Ink) {
      ++ink;
      EXPECT_TRUE(x >= 88 && x <= 199 && y >= 100 && y <= 115) << x << "," << y;
    } else {
      EXPECT_EQ(VgaScreen[i], Outline);
      EXPECT_TRUE(x >= 87 && x <= 199 && y >= 99 && y <= 115) << x << "," << y;
    }
  }
  // Without this, a call that drew nothing would pass every check in the loop.
  EXPECT_GT(ink, 100);
}

TEST(OutlinedText, OutlineNeverCoversInk) {
  Prepare(RomFont8x16);
  // The ink alone, from the glyphs directly.
  static uint8_t reference[65536];
  // Copied straight after Prepare, so the reference is plain background until the glyphs' ink is
  // added.
  std::memcpy(reference, VgaScreen, sizeof reference);
  const char* text = "Quindravolette is back!";
  // Character n starts at column 8 * (n + 1), one cell right of the given x: the first covers
  // columns 8 to 15, and the last of the 23 ends at 191.
  for (int n = 0; text[n]; ++n)
    for (int j = 0; j < 16; ++j)
      for (int k = 0; k < 8; ++k)
        if (RomFont8x16[16 * static_cast<uint8_t>(text[n]) + j] & (0x80 >> k))
          reference[(40 + j) * 320 + 8 * (n + 1) + k] = Ink;
  DrawOutlinedText(0, 40, text);
  for (int i = 0; i < 65536; ++i) {
    // Checks both directions: no ink pixel is lost under a neighbour's outline, and none appears
    // outside the glyphs. Where the outline itself lies is left to the other tests.
    if (reference[i] == Ink)
      ASSERT_EQ(VgaScreen[i], Ink) << i;
    else
      ASSERT_NE(VgaScreen[i], Ink) << i;
  }
}

}  // namespace
