// The renderers: ray table, voxel caster, sky plane.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/voxel_caster.h"
#include "test_support.h"
#include "world/projection_table.h"

namespace {

// ---- Ray table -----------------------------------------------------------

TEST(RayTable, StepsAtListedHeadings) {
  struct Step {
    int Column, X, Y;
  };
  constexpr int Any = 9999;  // not listed for this heading
  struct Case {
    uint16_t Heading;
    std::vector<Step> Steps;
    int EveryX = Any, EveryY = Any;
  };
  const Case cases[] = {
      {0,
       {{0, -256, Any}, {155, -8, Any}, {160, 0, Any}, {165, 8, Any}, {319, 254, Any}},
       Any,
       237},
      {512,
       {{0, Any, 256}, {155, Any, 8}, {160, Any, 0}, {165, Any, -8}, {319, Any, -254}},
       237,
       Any},
      {1024, {{0, 256, Any}, {155, 8, Any}, {165, -8, Any}, {319, -254, Any}}, Any, -237},
      {1536, {{0, Any, -256}, {155, Any, -8}, {165, Any, 8}, {319, Any, 254}}, -237, Any},
      {1, {{0, -255, 238}, {160, 0, 237}, {319, 255, 236}}},
      {256, {{0, -13, 348}, {160, 167, 167}, {319, 347, -11}}},
      {2047, {{0, -256, 236}, {165, 7, Any}, {319, 253, 238}}},
      {65535, {{0, -256, 236}, {165, 7, Any}, {319, 253, 238}}},
  };
  for (const Case& c : cases) {
    Camera.Heading = c.Heading;
    BuildRayTable();
    for (const Step& s : c.Steps) {
      if (s.X != Any) {
        EXPECT_EQ(RayTable.XSteps[s.Column], s.X)
            << "heading " << c.Heading << " column " << s.Column;
      }
      if (s.Y != Any) {
        EXPECT_EQ(RayTable.YSteps[s.Column], s.Y)
            << "heading " << c.Heading << " column " << s.Column;
      }
    }
    for (int column = 0; column < 320; ++column) {
      if (c.EveryX != Any) {
        EXPECT_EQ(RayTable.XSteps[column], c.EveryX) << c.Heading << " " << column;
      }
      if (c.EveryY != Any) {
        EXPECT_EQ(RayTable.YSteps[column], c.EveryY) << c.Heading << " " << column;
      }
    }
  }
}

TEST(RayTable, EveryHeadingStaysWithinRangeAndRepeatsEveryTurn) {
  RayTableData first{};
  for (uint32_t heading = 0; heading < 2048; ++heading) {
    Camera.Heading = static_cast<uint16_t>(heading);
    BuildRayTable();
    for (int c = 0; c < 320; ++c) {
      ASSERT_LE(std::abs(RayTable.XSteps[c]), 349);
      ASSERT_LE(std::abs(RayTable.YSteps[c]), 349);
    }
    if (heading == 700) first = RayTable;
  }
  Camera.Heading = 700 + 2048 * 17;
  BuildRayTable();
  EXPECT_EQ(std::memcmp(&first, &RayTable, sizeof first), 0);
}

// ---- Voxel caster --------------------------------------------------------

void FlatWorld(uint8_t height, uint8_t colour) {
  UseTestBuffers();
  std::memset(HeightMap, height, MapBytes);
  std::memset(ColourMap, colour, MapBytes);
  BuildProjectionTable();
  std::memset(VgaScreen, 0xEE, sizeof VgaScreen);
}

void Cast(uint16_t x, uint16_t y, uint16_t heading) {
  Camera = {x, y, heading, 0, 0, 0};
  BuildRayTable();
  CastVoxelColumns();
}

// Rows 0..99 and 199 onward untouched, and every column the same.
void ExpectOnlyLandscapeRowsAndEqualColumns() {
  for (int i = 0; i < 100 * 320; ++i) ASSERT_EQ(VgaScreen[i], 0xEE) << i;
  for (int i = 199 * 320; i < 65536; ++i) ASSERT_EQ(VgaScreen[i], 0xEE) << i;
  for (int row = 100; row < 199; ++row)
    for (int c = 1; c < 320; ++c)
      ASSERT_EQ(VgaScreen[row * 320 + c], VgaScreen[row * 320]) << c << "," << row;
}

TEST(VoxelCaster, FlatMapsGiveTheListedRows) {
  struct Rows {
    int First, Last, Colour;
  };
  struct Case {
    uint8_t Height;
    std::vector<Rows> Expected;
  };
  const Case cases[] = {
      {96,
       {{100, 111, 254},
        {112, 112, 51},
        {113, 113, 54},
        {114, 114, 57},
        {120, 120, 70},
        {160, 166, 90},
        {175, 184, 92},
        {185, 197, 93},
        {198, 198, 94}}},
      {0, {{100, 100, 254}, {101, 198, 100}}},
      {127, {{100, 136, 254}, {137, 137, 51}, {196, 198, 81}}},
  };
  for (const Case& c : cases) {
    for (uint16_t heading : {uint16_t{0}, uint16_t{512}, uint16_t{300}, uint16_t{1777}}) {
      FlatWorld(c.Height, 20);
      Cast(77, 200, heading);
      ExpectOnlyLandscapeRowsAndEqualColumns();
      for (const Rows& r : c.Expected)
        for (int row = r.First; row <= r.Last; ++row)
          EXPECT_EQ(VgaScreen[row * 320], r.Colour) << "height " << int(c.Height) << " row " << row;
    }
  }
}

void RandomWorld() {
  UseTestBuffers();
  std::mt19937 random(5);
  for (uint32_t i = 0; i < MapBytes; ++i) {
    HeightMap[i] = static_cast<uint8_t>(96 + random() % 32);
    ColourMap[i] = static_cast<uint8_t>(16 + random() % 9);
  }
  BuildProjectionTable();
}

TEST(VoxelCaster, OnlyTheCamerasLowBytesCount) {
  RandomWorld();
  Cast(300, 1000, 400);
  std::vector<uint8_t> a(VgaScreen, VgaScreen + 64000);
  Cast(44, 1000 - 768, 400);
  EXPECT_EQ(std::vector<uint8_t>(VgaScreen, VgaScreen + 64000), a);
  Cast(45, 1000 - 768, 400);
  EXPECT_NE(std::vector<uint8_t>(VgaScreen, VgaScreen + 64000), a);
}

TEST(VoxelCaster, AHeightByteOf128OrMoreReadsTheNextDistanceRow) {
  FlatWorld(127, 20);
  // Every ray one cell along +x per step: step k samples column 10 + k.
  Camera = {10, 50, 0, 0, 0, 0};
  for (int c = 0; c < 320; ++c) RayTable.XSteps[c] = 256, RayTable.YSteps[c] = 0;
  for (int row = 0; row < 256; ++row) HeightMap[row * 256 + 20] = 200;  // met at step 10
  CastVoxelColumns();
  // Word 128 * 10 + 200 is distance 11, height 72: row 100. The span covers
  // rows 100..198 in 20 + (161 - 10) / 2 = 95, then the fill takes row 100.
  EXPECT_EQ(VgaScreen[100 * 320 + 5], 254);
  for (int row = 101; row <= 198; ++row) EXPECT_EQ(VgaScreen[row * 320 + 5], 95) << row;
  EXPECT_EQ(VgaScreen[199 * 320 + 5], 0xEE);
}

TEST(VoxelCaster, PositionsWrapAroundTheMap) {
  // A ray that leaves the map at column 255 comes back at column 0: from
  // column 250, step 13 samples column 7.
  FlatWorld(127, 20);
  Camera = {250, 0, 0, 0, 0, 0};
  for (int c = 0; c < 320; ++c) RayTable.XSteps[c] = 256, RayTable.YSteps[c] = 0;
  for (int row = 0; row < 256; ++row) HeightMap[row * 256 + 7] = 96;  // row 198 at step 13
  CastVoxelColumns();
  EXPECT_EQ(VgaScreen[198 * 320], 20 + (161 - 13) / 2);
  EXPECT_EQ(VgaScreen[197 * 320], 20 + (161 - 39) / 2);  // then the far plain of 127
}

// ---- Sky plane -----------------------------------------------------------

void FillTexture(uint8_t value) {
  UseTestBuffers();
  std::memset(CloudTexture, value, MapBytes);
}

int Shade(int row, int x) {
  constexpr int dither[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (2880 / (100 - row) - 24 + dither[x % 8]) / 8;
}

// The texture column (u) and row (v) that each pixel of a sky row sampled.
struct Sample {
  int Column, Row;
};
std::vector<Sample> Sampled(int row, uint16_t x, uint16_t y, uint16_t heading) {
  UseTestBuffers();
  Camera = {x, y, heading, 0, 0, 0};
  std::vector<Sample> samples(320);
  for (int i = 0; i < 65536; ++i) CloudTexture[i] = static_cast<uint8_t>(i & 255);
  DrawSkyPlane();
  for (int p = 0; p < 320; ++p)
    samples[p].Column = (VgaScreen[row * 320 + p] + Shade(row, p)) & 255;
  for (int i = 0; i < 65536; ++i) CloudTexture[i] = static_cast<uint8_t>(i >> 8);
  DrawSkyPlane();
  for (int p = 0; p < 320; ++p) samples[p].Row = (VgaScreen[row * 320 + p] + Shade(row, p)) & 255;
  return samples;
}

TEST(SkyPlane, UniformTextureShowsTheDitheredDarkening) {
  FillTexture(30);
  Camera = {128, 128, 512, 0, 0, 0};
  std::memset(VgaScreen, 0xEE, sizeof VgaScreen);
  DrawSkyPlane();
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(VgaScreen[x], x % 2 ? 29 : 30) << x;
    EXPECT_EQ(VgaScreen[83 * 320 + x], x % 8 == 7 ? 11 : 12) << x;
  }
  for (int i = 0; i < 84 * 320; ++i) ASSERT_NE(VgaScreen[i], 0xEE) << i;
  for (int i = 84 * 320; i < 65536; ++i) ASSERT_EQ(VgaScreen[i], 0xEE) << i;
}

TEST(SkyPlane, SamplesAtTheListedViews) {
  struct Case {
    uint16_t Heading, X;
    int Row, Pixel;
    Sample Expected;
  };
  for (const Case& c : {Case{512, 128, 0, 0, {84, 171}}, Case{512, 128, 0, 319, {3, 171}},
                        Case{512, 128, 83, 0, {27, 227}}, Case{512, 128, 83, 319, {59, 227}},
                        Case{512, 129, 0, 0, {84, 168}}, Case{512, 129, 0, 319, {3, 168}}}) {
    const Sample s = Sampled(c.Row, c.X, 128, c.Heading)[c.Pixel];
    EXPECT_EQ(s.Column, c.Expected.Column) << c.Heading << " row " << c.Row << " pixel " << c.Pixel;
    EXPECT_EQ(s.Row, c.Expected.Row) << c.Heading << " row " << c.Row << " pixel " << c.Pixel;
  }
  // Heading 512 has dv = 0: each row samples one texture row. Heading 0
  // has du = 0 instead: one texture column, the rows falling to the right.
  for (const Sample& s : Sampled(40, 128, 128, 512))
    EXPECT_EQ(s.Row, Sampled(40, 128, 128, 512)[0].Row);
  const auto heading0 = Sampled(0, 128, 128, 0);
  for (const Sample& s : heading0) EXPECT_EQ(s.Column, heading0[0].Column);
  EXPECT_NE(heading0[0].Row, heading0[319].Row);
}

TEST(SkyPlane, RepeatsEvery8192CellsButNotEvery256) {
  UseTestBuffers();
  std::mt19937 random(9);
  for (uint32_t i = 0; i < MapBytes; ++i)
    CloudTexture[i] = static_cast<uint8_t>(21 + random() % 21);
  auto sky = [](uint16_t x, uint16_t y) {
    Camera = {x, y, 333, 0, 0, 0};
    DrawSkyPlane();
    return std::vector<uint8_t>(VgaScreen, VgaScreen + 84 * 320);
  };
  const auto base = sky(1000, 2000);
  EXPECT_EQ(sky(1000 + 8192, 2000), base);
  EXPECT_EQ(sky(1000, 2000 + 8192), base);
  EXPECT_NE(sky(1000 + 256, 2000), base);
  EXPECT_NE(sky(1000, 2000 + 256), base);
}

}  // namespace
