// The production landscape and sky write exactly the bytes of the plain
// renderers, over the real maps and many views.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "baseline_renderers.h"
#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "fractal/mandelbrot_map.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/voxel_caster.h"
#include "test_support.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

// Draws with one renderer over a screen of noise and returns all of it.
std::vector<uint8_t> Render(void (*draw)(), uint32_t noise) {
  std::mt19937 random(noise);
  for (auto& byte : VgaScreen) byte = static_cast<uint8_t>(random());
  draw();
  return {VgaScreen, VgaScreen + 65536};
}

void ExpectSameOverManyViews(void (*production)(), void (*baseline)()) {
  std::mt19937 random(42);
  for (int view = 0; view < 400; ++view) {
    // Quarter turns and their neighbours, then anything.
    const uint16_t heading = view < 24 ? static_cast<uint16_t>(512 * (view / 3) + view % 3 - 1)
                                       : static_cast<uint16_t>(random());
    Camera = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()), heading, 0, 0, 0};
    BuildRayTable();
    const auto expected = Render(baseline, view);
    const auto actual = Render(production, view);
    ASSERT_EQ(actual, expected) << "camera " << Camera.X << "," << Camera.Y << " heading "
                                << heading;
  }
}

// The ways the engine has of drawing one layer on this processor, by name.
using Paths = std::vector<std::pair<const char*, void (*)()>>;

void ExpectEachSameOverManyViews(const Paths& paths, void (*baseline)()) {
  for (const auto& [name, draw] : paths) {
    SCOPED_TRACE(name);
    ExpectSameOverManyViews(draw, baseline);
  }
}

Paths Casts() {
  Paths casts = {{"dispatched", CastVoxelColumns}, {"column pairs", CastColumnPairs}};
#if SCAPE_HAS_SSE41_PATHS
  if (Sse41Available()) casts.emplace_back("column groups", CastColumnGroups);
#endif
#if SCAPE_HAS_AVX2_PATHS
  if (Avx2Available()) casts.emplace_back("AVX2 column groups", CastAvx2ColumnGroups);
#endif
  return casts;
}

void ExpectEveryCastSameOverManyViews() {
  ExpectEachSameOverManyViews(Casts(), BaselineCastVoxelColumns);
}

TEST(RendererEquivalence, CastsMatchThePlainCasterOnMandelbrotAndRandomMaps) {
  UseTestBuffers();
  ScriptedBegin({});
  GenerateMandelbrotMap();  // lakes, flats and cliffs
  BuildColourMap();
  BuildProjectionTable();
  ExpectEveryCastSameOverManyViews();

  // Any heights, including bytes of 128 and more, and any colours.
  std::mt19937 random(3);
  for (uint32_t i = 0; i < MapBytes; ++i) {
    HeightMap[i] = static_cast<uint8_t>(random());
    ColourMap[i] = static_cast<uint8_t>(random());
  }
  ExpectEveryCastSameOverManyViews();

  // Smooth hills from the camera's level to the lowest ground, so that
  // neighbouring columns share long spans, reach row 100, or see nothing.
  for (uint32_t i = 0; i < MapBytes; ++i) {
    const int x = i % 256, y = i / 256;
    HeightMap[i] = static_cast<uint8_t>(64 + (x * 3 + y) % 64);
    ColourMap[i] = static_cast<uint8_t>(x ^ y);
  }
  ExpectEveryCastSameOverManyViews();
}

Paths Skies() {
  Paths skies = {{"dispatched", DrawSkyPlane}, {"rows", DrawSkyRows}};
#if SCAPE_HAS_SSE41_PATHS
  if (Sse41Available()) skies.emplace_back("pixel groups", DrawSkyPixelGroups);
#endif
  return skies;
}

void ExpectEverySkySameOverManyViews() {
  ExpectEachSameOverManyViews(Skies(), BaselineDrawSkyPlane);
}

TEST(RendererEquivalence, SkyMatchesThePlainSkyOnCloudsAndNoise) {
  UseTestBuffers();
  ScriptedBegin({});
  BuildCloudTexture();
  ExpectEverySkySameOverManyViews();
  // Any texels, also below the shade, where the subtraction wraps.
  std::mt19937 random(4);
  for (uint32_t i = 0; i < MapBytes; ++i) CloudTexture[i] = static_cast<uint8_t>(random());
  ExpectEverySkySameOverManyViews();
}

}  // namespace
