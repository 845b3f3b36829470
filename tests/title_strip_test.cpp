// The banner strip: the built image and pattern, the window, the rows written.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "driver/program_driver.h"
#include "render/title_strip.h"
#include "test_support.h"

namespace {

void Build() {
  UseTestBuffers();
  FetchFontGlyphs();
  TextColour = 234;
  OutlineColour = 230;
  std::memset(VgaScreen, 0, sizeof VgaScreen);
  BuildTitleStrip();
}

TEST(TitleStrip, WindowOffsetsAtTheListedPhases) {
  struct Case {
    uint16_t PhaseX, PhaseY;
    int Window;
  };
  // dx = 30 + 30 sin, dy = 20 + 20 sin; window = 5120 + (dy mod 16) * 320 + dx.
  for (const Case& c : {Case{0, 0, 5120 + 4 * 320 + 30}, Case{90, 0, 5120 + 4 * 320 + 60},
                        Case{270, 0, 5120 + 4 * 320 + 0}, Case{0, 90, 5120 + 8 * 320 + 30},
                        Case{0, 270, 5120 + 0 * 320 + 30}, Case{96, 144, 9979}})
    EXPECT_EQ(TitleStripWindow(c.PhaseX, c.PhaseY), c.Window) << c.PhaseX << "," << c.PhaseY;
  EXPECT_EQ(TitleStripWindow(0, 0), 6430);
}

TEST(TitleStrip, OverItsCycleTheWindowStaysInsidePatternRowsThirtyOneAndAbove) {
  int largest = 0, at = -1;
  for (int n = 0; n < 360; ++n) {
    const int w =
        TitleStripWindow(static_cast<uint16_t>(2 * n % 360), static_cast<uint16_t>(3 * n % 360));
    EXPECT_GE(w, 5120);
    if (w > largest) largest = w, at = n;
  }
  EXPECT_EQ(largest, 9979);
  EXPECT_EQ(at, 48);  // the 49th drawn frame
  EXPECT_LE(largest + 5119, 15098);
}

TEST(TitleStrip, BuiltBannerAndPatternHoldOnlyTheirValues) {
  Build();
  std::set<uint8_t> banner(TitleStrip, TitleStrip + 5120);
  EXPECT_EQ(banner, (std::set<uint8_t>{0, 230, 234}));
  for (int row = 0; row < 16; ++row) {
    for (int x : {0, 1, 2, 3, 4, 5, 6, 312, 313, 314, 315, 316, 317, 318, 319})
      EXPECT_EQ(TitleStrip[row * 320 + x], 0) << x << "," << row;
  }
  std::set<uint8_t> pattern(TitleStrip + 5120, TitleStrip + 20480);
  EXPECT_EQ(*pattern.begin(), 1);
  EXPECT_EQ(*pattern.rbegin(), 11);
  // The wave's vertical period is 16 rows.
  for (int i = 5120; i + 16 * 320 < 20480; ++i)
    ASSERT_EQ(TitleStrip[i], TitleStrip[i + 16 * 320]) << i;
  // The banner was drawn on screen rows 0..15 and stays there.
  EXPECT_EQ(std::memcmp(VgaScreen, TitleStrip, 5120), 0);
}

TEST(TitleStrip, DrawingWritesExactlyRows84To99AndAdvancesThePhases) {
  Build();
  StripPhaseX = StripPhaseY = 0;
  std::memset(VgaScreen, 0xEE, sizeof VgaScreen);
  DrawTitleStrip();
  for (int i = 0; i < 65536; ++i) {
    if (i >= 26880 && i < 32000)
      ASSERT_EQ(VgaScreen[i], TitleStrip[i - 26880] + TitleStrip[6430 + i - 26880]) << i;
    else
      ASSERT_EQ(VgaScreen[i], 0xEE) << i;
  }
  EXPECT_EQ(StripPhaseX, 2);
  EXPECT_EQ(StripPhaseY, 3);
  StripPhaseX = 358;
  StripPhaseY = 357;
  DrawTitleStrip();
  EXPECT_EQ(StripPhaseX, 0);
  EXPECT_EQ(StripPhaseY, 0);
}

}  // namespace
