// The Mandelbrot heightmap and the lakes it makes.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "test_support.h"
#include "world/colour_map.h"

namespace {

struct Generated {
  std::vector<uint8_t> Map, Screen;
};

// The maps are generated once, on first use, and copied out of HeightMap and VgaScreen. Later
// tests overwrite those buffers, so comparing against the copies keeps the results independent of
// test order.
const Generated& Mandelbrot() {
  static const Generated g = [] {
    UseTestBuffers();
    ScriptedBegin({});
    GenerateMandelbrotMap();
    return Generated{{HeightMap, HeightMap + MapBytes}, {VgaScreen, VgaScreen + 65536}};
  }();
  return g;
}

TEST(MandelbrotMap, KnownCells) {
  struct Cell {
    int Column, Row, Height;
  };
  // Cells are stored row by row, 256 to a row: column 160, row 40 is index 40 * 256 + 160 = 10400.
  for (const Cell& c : {Cell{0, 0, 126}, Cell{128, 128, 97}, Cell{64, 128, 118}, Cell{160, 40, 124},
                        Cell{200, 128, 123}, Cell{255, 255, 126}})
    EXPECT_EQ(Mandelbrot().Map[c.Row * 256 + c.Column], c.Height) << c.Column << "," << c.Row;
}

TEST(MandelbrotMap, HeightsLieIn97To126) {
  int lowest = 255, highest = 0;
  for (uint8_t h : Mandelbrot().Map)
    lowest = std::min<int>(lowest, h), highest = std::max<int>(highest, h);
  EXPECT_EQ(lowest, 97);
  EXPECT_EQ(highest, 126);
}

TEST(MandelbrotMap, PreviewShowsTheOddMapRows) {
  const auto& m = Mandelbrot();
  for (int s = 0; s < 200; ++s)
    for (int x = 0; x < 320; ++x) {
      // Screen row s shows map row 2s + 1, so pixel (10, 3) is map cell 7 * 256 + 10 = 1802.
      // Pixels right of column 255 or below row 127 must be 0.
      const uint8_t expected = (s < 128 && x < 256) ? m.Map[(2 * s + 1) * 256 + x] : 0;
      ASSERT_EQ(m.Screen[s * 320 + x], expected) << x << "," << s;
    }
}

// Counts the cells that BuildColourMap gives colour 160. It replaces the contents of HeightMap.
int LakeCells(const std::vector<uint8_t>& map) {
  UseTestBuffers();
  std::memcpy(HeightMap, map.data(), MapBytes);
  BuildColourMap();
  int lakes = 0;
  for (uint32_t i = 0; i < MapBytes; ++i) lakes += ColourMap[i] == 160;
  return lakes;
}

TEST(MandelbrotMap, TheInsideOfTheSetBecomesLakeButTheJuliaMapHasNone) {
  EXPECT_GT(LakeCells(Mandelbrot().Map), 1000);
  // The Julia map's 97s are scattered: no lake at all.
  const std::string dir = MakeTempDirectory();
  UseTestBuffers();
  ScriptedBegin({});
  {
    ScopedWorkingDirectory in(dir);
    GenerateJuliaMap();
  }
  // The braces copy HeightMap into a temporary vector first, so the memcpy in LakeCells never
  // copies the buffer onto itself.
  EXPECT_EQ(LakeCells({HeightMap, HeightMap + MapBytes}), 0);
}

}  // namespace
