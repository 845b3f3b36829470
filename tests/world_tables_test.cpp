// The world tables: terrain colours and lakes, the projection table.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/program_driver.h"
#include "test_support.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

void FillHeights(uint8_t value) {
  UseTestBuffers();
  std::memset(HeightMap, value, MapBytes);
}

uint8_t& Cell(int column, int row) { return HeightMap[(row & 255) * 256 + (column & 255)]; }

// Heights given as a 5 x 5 patch centred on (column, row) of a map of 50.
void Patch(int column, int row, const int (&patch)[5][5]) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      Cell(column + dx, row + dy) = static_cast<uint8_t>(patch[dy + 2][dx + 2]);
}

TEST(ColourMap, SlopeShadingOfHandMadePatches) {
  struct Case {
    const char* What;
    int Patch[5][5];
    int Colour;
  };
  const Case cases[] = {
      {"flat",
       {{50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50}},
       20},
      {"a peak",
       {{50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 60, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50}},
       20},
      {"a pit",
       {{50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 40, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50}},
       20},
      {"rising to the right and down",
       {{50, 50, 50, 50, 50},
        {50, 50, 49, 50, 50},
        {50, 49, 50, 51, 50},
        {50, 50, 51, 50, 50},
        {50, 50, 50, 50, 50}},
       24},
      {"falling to the right and down",
       {{50, 50, 50, 50, 50},
        {50, 50, 51, 50, 50},
        {50, 51, 50, 49, 50},
        {50, 50, 49, 50, 50},
        {50, 50, 50, 50, 50}},
       16},
      {"rising to the right only",
       {{50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 49, 50, 51, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50}},
       22},
      {"only the left neighbour lower",
       {{50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 49, 50, 50, 50},
        {50, 50, 50, 50, 50},
        {50, 50, 50, 50, 50}},
       21},
  };
  for (const Case& c : cases) {
    FillHeights(50);
    Patch(100, 100, c.Patch);
    BuildColourMap();
    EXPECT_EQ(ColourMap[100 * 256 + 100], c.Colour) << c.What;
  }
}

TEST(ColourMap, LakeNeedsAllTwelveNeighboursAt97) {
  const int lake[5][5] = {{50, 50, 97, 50, 50},
                          {50, 97, 97, 97, 50},
                          {97, 97, 97, 97, 97},
                          {50, 97, 97, 97, 50},
                          {50, 50, 97, 50, 50}};
  FillHeights(50);
  Patch(100, 100, lake);
  BuildColourMap();
  EXPECT_EQ(ColourMap[100 * 256 + 100], 160);
  EXPECT_EQ(HeightMap[100 * 256 + 100], 107);
  EXPECT_EQ(HeightMap[100 * 256 + 101], 97);  // the neighbours are no lake themselves

  // Each of the four cells at distance two, missing, spoils it.
  for (const auto& [dx, dy] :
       {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}}) {
    FillHeights(50);
    Patch(100, 100, lake);
    Cell(100 + dx, 100 + dy) = 98;
    BuildColourMap();
    EXPECT_NE(ColourMap[100 * 256 + 100], 160) << dx << "," << dy;
    EXPECT_EQ(HeightMap[100 * 256 + 100], 97);
  }
}

TEST(ColourMap, AMapOfAll97IsLakeEverywhere) {
  FillHeights(97);
  BuildColourMap();
  for (uint32_t i = 0; i < MapBytes; ++i) {
    ASSERT_EQ(ColourMap[i], 160) << i;
    ASSERT_EQ(HeightMap[i], 107) << i;
  }
}

TEST(ColourMap, NeighboursWrapOnTheLinearIndex) {
  // Left of column 0 is column 255 of the row above; above row 0 is row 255.
  FillHeights(50);
  HeightMap[0] = 60;
  HeightMap[65535] = 70;  // column 255 of row 255: the left neighbour of cell 0
  BuildColourMap();
  // Left (70) is higher: -1; above (50) lower: +1; right and below lower: -2.
  EXPECT_EQ(ColourMap[0], 18);
  // Cell 255's right neighbour is cell 256 (column 0 of row 1).
  FillHeights(50);
  HeightMap[256] = 51;
  BuildColourMap();
  EXPECT_EQ(ColourMap[255], 21);
  EXPECT_EQ(ColourMap[256 + 255], 20);  // column 255 of row 1 does not see it
  // A lake test across the corner of the map: cells 0..1 and 65534..65535.
  FillHeights(97);
  HeightMap[65281] = 50;  // offset -255 of cell 0, wrapped
  BuildColourMap();
  EXPECT_NE(ColourMap[0], 160);
  EXPECT_EQ(ColourMap[300], 160);
}

TEST(ColourMap, LakesAreLoweredOnlyAfterAllColoursExist) {
  // Two neighbouring lake cells: lowering the first must not change the
  // slope of the second, nor stop it being lake.
  const int lake[5][5] = {{97, 97, 97, 97, 97},
                          {97, 97, 97, 97, 97},
                          {97, 97, 97, 97, 97},
                          {97, 97, 97, 97, 97},
                          {97, 97, 97, 97, 97}};
  FillHeights(50);
  Patch(100, 100, lake);
  Patch(101, 100, lake);
  BuildColourMap();
  EXPECT_EQ(ColourMap[100 * 256 + 100], 160);
  EXPECT_EQ(ColourMap[100 * 256 + 101], 160);
  EXPECT_EQ(HeightMap[100 * 256 + 101], 107);
  // Column 102 is no lake (column 104 is 50); its left neighbour was still
  // 97, not 107, when its colour was taken.
  EXPECT_EQ(ColourMap[100 * 256 + 102], 20);
}

TEST(ColourMap, NoHeight97MeansNoLakeAndUnchangedHeights) {
  UseTestBuffers();
  for (uint32_t i = 0; i < MapBytes; ++i) HeightMap[i] = static_cast<uint8_t>(98 + i % 29);
  std::vector<uint8_t> before(HeightMap, HeightMap + MapBytes);
  BuildColourMap();
  for (uint32_t i = 0; i < MapBytes; ++i) {
    ASSERT_NE(ColourMap[i], 160);
    ASSERT_GE(ColourMap[i], 16);
    ASSERT_LE(ColourMap[i], 24);
  }
  EXPECT_EQ(std::vector<uint8_t>(HeightMap, HeightMap + MapBytes), before);
}

TEST(ProjectionTable, ListedEntries) {
  UseTestBuffers();
  std::memset(ProjectionTable, 0xAB, ProjectionTableBytes);
  BuildProjectionTable();
  struct Entry {
    int Step, Height, Word;
  };
  for (const Entry& e :
       {Entry{1, 0, 500}, Entry{1, 80, 500}, Entry{1, 81, 900}, Entry{1, 82, 1000},
        Entry{1, 127, 1000}, Entry{160, 80, 500}, Entry{160, 127, 615}, Entry{100, 96, 560},
        Entry{100, 127, 685}, Entry{13, 96, 990}, Entry{2, 79, 500}, Entry{3, 0, 500}})
    EXPECT_EQ(ProjectionTable[e.Step * 128 + e.Height], e.Word) << e.Step << "," << e.Height;
  // Negative numerators truncate toward zero: (79 - 80) * 80 / 81 is 0, not -1.
  EXPECT_EQ(ProjectionTable[81 * 128 + 79], 500);
  for (int k = 1; k <= 160; ++k)
    for (int h = 0; h < 128; ++h) {
      const uint16_t w = ProjectionTable[k * 128 + h];
      ASSERT_EQ(w % 5, 0);
      ASSERT_GE(w, 500);
      ASSERT_LE(w, 1000);
    }
  // Row 0 and everything after row 160 are never written.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(ProjectionTable[i], 0xABAB);
  for (int i = 161 * 128; i < 32000; ++i) ASSERT_EQ(ProjectionTable[i], 0xABAB);
}

}  // namespace
