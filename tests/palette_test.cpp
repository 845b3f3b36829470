// The default palette, the black palette, the fades and the landscape palette.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/pc/default_palette.h"
#include "test_support.h"
#include "vga/palette_fades.h"

namespace {

bool Same(const DacLevels& a, const DacLevels& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// The text goes into test failure messages. Levels run up to 63, so the longest result, "(63, 63,
// 63)", takes 12 characters and its terminator, well within the 24 bytes.
std::string Show(const DacLevels& c) {
  char text[24];
  std::snprintf(text, sizeof text, "(%d, %d, %d)", c.Red, c.Green, c.Blue);
  return text;
}

TEST(DacLevel, SixBitsBecomeEightRoundedToNearest) {
  EXPECT_EQ(DacLevelTo8Bit(0), 0);
  EXPECT_EQ(DacLevelTo8Bit(63), 255);
  // An error of at most 0.5 pins down one integer, because v * 255 / 63 is a multiple of 1/21 and
  // so never falls halfway between two. Level 31, for example, is 125.48 exactly and must give
  // 125.
  for (int v = 0; v <= 63; ++v) {
    const double exact = v * 255.0 / 63.0;
    EXPECT_LE(std::abs(DacLevelTo8Bit(static_cast<uint8_t>(v)) - exact), 0.5) << v;
  }
}

TEST(DefaultPalette, FollowsItsConstruction) {
  const DacPalette p = DefaultVgaPalette();
  struct Entry {
    int Index;
    DacLevels Colour;
  };
  // The samples sit at the edges of the palette's blocks: 16 text colours, greys at 16..31, then
  // from 32 nine runs of 24 hues. The runs go through three brightnesses (top level 63, 28, 16)
  // with three saturations each, so they end at 32 + 9 * 24 - 1 = 247, and the entries from 248 on
  // are black.
  const Entry entries[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},
      {8, {21, 21, 21}},   {14, {63, 63, 21}},  {15, {63, 63, 63}},  {16, {0, 0, 0}},
      {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},    {34, {31, 0, 63}},
      {36, {63, 0, 63}},   {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}},   {56, {31, 31, 63}},  {81, {49, 45, 63}},
      {96, {45, 63, 45}},  {103, {45, 49, 63}}, {104, {0, 0, 28}},   {105, {7, 0, 28}},
      {129, {17, 14, 28}}, {176, {0, 0, 16}},   {247, {11, 12, 16}}, {248, {0, 0, 0}},
      {255, {0, 0, 0}},
  };
  for (const Entry& e : entries)
    EXPECT_TRUE(Same(p[e.Index], e.Colour)) << e.Index << " is " << Show(p[e.Index]);
  // The preview's colours 96..127 are all distinct from black.
  for (int i = 96; i <= 127; ++i) EXPECT_GT(p[i].Red + p[i].Green + p[i].Blue, 0) << i;
}

TEST(Palettes, BlackPaletteWritesEveryEntryInOrder) {
  ScriptedBegin({});
  BlackPalette();
  const auto& events = ScriptedCurrentLog().Events;
  // This has to stop the test on a wrong count, since the loop below indexes the log without
  // looking at its size.
  ASSERT_EQ(events.size(), 256u);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(events[i].A, i);
    EXPECT_EQ(events[i].B, 0u);
  }
}

// Fade steps as (level of 255, level of 254), each followed by one retrace.
std::vector<std::pair<int, int>> FadeSteps(void (*fade)()) {
  ScriptedBegin({});
  fade();
  const auto& events = ScriptedCurrentLog().Events;
  std::vector<std::pair<int, int>> steps;
  // Steps are read three events at a time, and the bound keeps i + 2 inside the log when the last
  // step is cut short.
  for (size_t i = 0; i + 2 < events.size(); i += 3) {
    EXPECT_EQ(events[i].Kind, HostEvent::SetDac);
    EXPECT_EQ(events[i].A, 255u);
    EXPECT_EQ(events[i + 1].A, 254u);
    EXPECT_EQ(events[i + 2].Kind, HostEvent::Retrace);
    // The low byte is one channel's level, and multiplying it by 0x10101 repeats it in all three
    // bytes. Equality therefore proves a grey: level 31 must be logged as 0x1F1F1F.
    const uint32_t grey = events[i].B & 0xFF, half = events[i + 1].B & 0xFF;
    EXPECT_EQ(events[i].B, grey * 0x10101);
    EXPECT_EQ(events[i + 1].B, half * 0x10101);
    steps.emplace_back(grey, half);
  }
  // Events left over after the last whole step show up here: 7 events make 2 steps, and 6 is not
  // 7.
  EXPECT_EQ(events.size(), steps.size() * 3);
  return steps;
}

TEST(Palettes, FadeInRaisesTheTextColoursOverSixtyFourRefreshes) {
  const auto steps = FadeSteps(FadeInTextColours);
  ASSERT_EQ(steps.size(), 64u);
  for (int v = 0; v < 64; ++v) EXPECT_EQ(steps[v], std::make_pair(v, v / 2));
  EXPECT_EQ(steps.back(), std::make_pair(63, 31));
}

TEST(Palettes, FadeOutStartsOneBelowTheTopOverSixtyThreeRefreshes) {
  const auto steps = FadeSteps(FadeOutTextColours);
  ASSERT_EQ(steps.size(), 63u);
  // The first pair is (62, 31), not (63, 31), since the text already stands at 63 when the fade
  // begins.
  for (int n = 0; n < 63; ++n) EXPECT_EQ(steps[n], std::make_pair(62 - n, (62 - n) / 2));
  EXPECT_EQ(steps.back(), std::make_pair(0, 0));
}

TEST(Palettes, LandscapePaletteFinalValues) {
  ScriptedBegin({});
  SetDacColour(0, 1, 2, 3);  // whatever entry 0 holds stays
  LoadLandscapePalette();
  const DacPalette& p = ScriptedCurrentLog().Palette;
  struct Range {
    int First, Last;
    DacLevels Colour;
  };
  // Flat runs are checked over their whole length, while the ramps between them are sampled at
  // single entries such as 21, 71 and 200.
  const Range ranges[] = {
      {0, 0, {1, 2, 3}},        {1, 14, {0, 8, 12}},      {21, 21, {0, 16, 32}},
      {41, 41, {60, 63, 63}},   {42, 44, {63, 63, 63}},   {45, 50, {0, 8, 12}},
      {64, 64, {42, 8, 12}},    {71, 71, {63, 22, 12}},   {92, 92, {63, 63, 14}},
      {159, 159, {63, 63, 59}}, {160, 190, {0, 8, 12}},   {191, 191, {1, 8, 12}},
      {200, 200, {10, 13, 20}}, {229, 229, {39, 52, 63}}, {230, 230, {0, 8, 12}},
      {234, 234, {16, 16, 16}}, {245, 245, {60, 60, 60}}, {246, 252, {63, 63, 63}},
      {253, 253, {16, 24, 16}}, {254, 254, {0, 8, 12}},   {255, 255, {63, 63, 63}},
  };
  for (const Range& r : ranges)
    for (int i = r.First; i <= r.Last; ++i)
      EXPECT_TRUE(Same(p[i], r.Colour)) << "entry " << i << " is " << Show(p[i]);
}

}  // namespace
