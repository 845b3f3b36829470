// The random generator and the cloud texture.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "driver/program_driver.h"
#include "test_support.h"
#include "world/cloud_texture.h"
#include "world/random.h"

namespace {

TEST(Random, SeedFromTheTimeOfDay) {
  HostScript script;
  script.Time = {12, 34, 56, 78};
  ScriptedBegin(script);
  Randomize();
  EXPECT_EQ(RandSeed, (56u * 256 + 78) << 16 | (12u * 256 + 34));
}

TEST(Random, FirstValuesFromAFixedSeed) {
  // seed := seed * 134775813 + 1 (mod 2^32) first, then seed * n / 2^32.
  RandSeed = 0;
  EXPECT_EQ(Random(100), 0u);  // seed 1
  EXPECT_EQ(RandSeed, 1u);
  EXPECT_EQ(Random(100), 3u);   // seed 134775814
  EXPECT_EQ(Random(100), 86u);  // seed 3698175007
  EXPECT_EQ(RandSeed, 3698175007u);
  EXPECT_EQ(Random(9), 1u);  // seed 870078620
  EXPECT_EQ(Random(1), 0u);
  RandSeed = 0xFFFFFFFFu;
  for (uint32_t n : {2u, 9u, 18u, 1000u}) EXPECT_LT(Random(n), n);
}

uint32_t SeedAfter(uint32_t seed, uint32_t calls) {
  for (uint32_t i = 0; i < calls; ++i) seed = seed * 134775813u + 1u;
  return seed;
}

TEST(CloudTexture, DrawsExactlyTheRandomNumbersOfTheWalkAndTheSweep) {
  UseTestBuffers();
  HostScript script;
  script.Time = {1, 2, 3, 4};
  ScriptedBegin(script);
  BuildCloudTexture();
  const uint32_t seed = (3u * 256 + 4) << 16 | (1u * 256 + 2);
  EXPECT_EQ(RandSeed, SeedAfter(seed, 256 + 512 * 256));
}

TEST(CloudTexture, IntensitiesThenColoursStayInRange) {
  UseTestBuffers();
  ScriptedBegin({});
  Randomize();
  GrowCloudTexture();
  std::set<uint8_t> grown(CloudTexture, CloudTexture + MapBytes);
  EXPECT_LE(*grown.rbegin(), 56);
  EXPECT_GT(grown.size(), 20u);
  SmoothCloudTexture();
  RemapCloudTexture();
  std::set<uint8_t> colours(CloudTexture, CloudTexture + MapBytes);
  EXPECT_GE(*colours.begin(), 21);
  EXPECT_LE(*colours.rbegin(), 41);
  EXPECT_GT(colours.size(), 5u);
}

TEST(CloudTexture, RemapTakesIntensitiesToSkyColours) {
  UseTestBuffers();
  for (uint32_t i = 0; i < MapBytes; ++i) CloudTexture[i] = static_cast<uint8_t>(i % 57);
  RemapCloudTexture();
  for (int v = 0; v <= 56; ++v) EXPECT_EQ(CloudTexture[v], v <= 15 ? 21 : (v - 15) / 2 + 21) << v;
  EXPECT_EQ(CloudTexture[56], 41);
}

TEST(CloudTexture, SmoothingKeepsAConstantTextureAndNeverWidensTheRange) {
  UseTestBuffers();
  std::memset(CloudTexture, 30, MapBytes);
  SmoothCloudTexture();
  for (uint32_t i = 0; i < MapBytes; ++i) ASSERT_EQ(CloudTexture[i], 30) << i;

  for (uint32_t i = 0; i < MapBytes; ++i)
    CloudTexture[i] = static_cast<uint8_t>(10 + (i * 7919) % 37);
  SmoothCloudTexture();
  for (uint32_t i = 0; i < MapBytes; ++i) {
    ASSERT_GE(CloudTexture[i], 10);
    ASSERT_LE(CloudTexture[i], 46);
  }
}

TEST(CloudTexture, SmoothingIsInPlaceSoTheWrapSeesSmoothedRowZero) {
  // One bright cell at index 0. The pass smooths it to 200 / 4 = 50 first;
  // the last rows read it through the wrap after that, so they see 50, not
  // the 200 a pass over a copy would show them.
  UseTestBuffers();
  std::memset(CloudTexture, 0, MapBytes);
  CloudTexture[0] = 200;
  SmoothCloudTexturePass();
  EXPECT_EQ(CloudTexture[0], 50);
  for (int i : {65279 /* reads 0 as i + 257 */, 65280 /* as i + 256 */, 65535 /* as i + 1 */})
    EXPECT_EQ(CloudTexture[i], 50 / 4) << i;
  // Nothing else was near it.
  int touched = 0;
  for (uint32_t i = 0; i < MapBytes; ++i) touched += CloudTexture[i] != 0;
  EXPECT_EQ(touched, 4);
}

TEST(CloudTexture, SameTimeOfDaySameTextureOtherwiseDifferent) {
  auto texture = [](TimeOfDay time) {
    UseTestBuffers();
    HostScript script;
    script.Time = time;
    ScriptedBegin(script);
    BuildCloudTexture();
    return std::vector<uint8_t>(CloudTexture, CloudTexture + MapBytes);
  };
  const auto a = texture({9, 15, 30, 0});
  EXPECT_EQ(texture({9, 15, 30, 0}), a);
  EXPECT_NE(texture({9, 15, 30, 1}), a);
}

}  // namespace
