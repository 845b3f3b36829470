// The engine's own sine and cosine: the nearest double to the true value,
// and, where glibc's differ in the last bit, the same whole numbers made
// from them as from glibc's, over every argument the engine can give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>

#include "render/exact_sine.h"
#include "render/heading_trig.h"
#include "render/ray_table.h"
#include "render/title_strip.h"
#include "shared_state.h"
#include "test_support.h"

namespace {

constexpr double pi = std::numbers::pi;

TEST(ExactSine, IsTheNearestDoubleWhereGlibcMissesIt) {
  // Arguments the engine gives (a title strip phase, v / 180 * pi), each
  // with the nearest double to its sine, computed with 300-bit arithmetic
  // (mpmath); glibc's sin gives the double one ulp away for these.
  struct Case {
    double X, Sine;
  };
  for (const Case& c : {Case{0x1.534ac0f19860cp-3, 0x1.51bdf8597c5f1p-3},
                        Case{0x1.4bc08f251d867p+2, -0x1.c83201d3d2c6dp-1},
                        Case{0x1.88121d88f4591p+2, -0x1.4060b67a8537dp-3}})
    EXPECT_EQ(ExactSine(c.X), c.Sine) << std::hexfloat << c.X;
}

TEST(ExactSine, KeepsTheSignsAndZerosOfEachQuadrant) {
  EXPECT_EQ(ExactSine(0.0), 0.0);
  EXPECT_EQ(ExactCosine(0.0), 1.0);
  EXPECT_EQ(ExactSine(pi / 2), 1.0);
  EXPECT_EQ(ExactCosine(pi), -1.0);
  EXPECT_EQ(ExactSine(3 * pi / 2), -1.0);
  // The double nearest pi is below it by 1.2246e-16, the sine's value.
  EXPECT_NEAR(ExactSine(pi), 1.2246467991473532e-16, 1e-31);
  EXPECT_LT(ExactSine(-pi / 3), 0.0);
  EXPECT_GT(ExactCosine(-pi / 3), 0.0);
}

#ifdef __GLIBC__
// The engine's expressions as it wrote them with glibc's sin and cos
// before it had its own.
double GlibcHeadingSine(uint16_t h) {
  constexpr double QuarterSine[4] = {0.0, 1.0, 0.0, -1.0};
  return h % 512 == 0 ? QuarterSine[(h / 512) % 4] : std::sin(h * pi / 1024.0);
}

double GlibcHeadingCosine(uint16_t h) {
  constexpr double QuarterCosine[4] = {1.0, 0.0, -1.0, 0.0};
  return h % 512 == 0 ? QuarterCosine[(h / 512) % 4] : std::cos(h * pi / 1024.0);
}

TEST(ExactSine, GivesTheEngineGlibcsWholeNumbersForEveryArgument) {
  int differing_rays = 0, differing_sky = 0, differing_curves = 0, differing_windows = 0;
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    const auto h = static_cast<uint16_t>(n);
    const auto side = static_cast<uint16_t>(h + 512);
    // The ray table (render/ray_table.cpp), by the engine itself.
    Camera.Heading = h;
    BuildRayTable();
    const double forward_x = GlibcHeadingSine(h) * 100 * 190;
    const double forward_y = GlibcHeadingCosine(h) * 100 * 190;
    const double side_x = GlibcHeadingSine(side) * 128;
    const double side_y = GlibcHeadingCosine(side) * 128;
    for (int column = 0; column < ScreenWidth; ++column) {
      const int k = column - ScreenWidth / 2;
      differing_rays +=
          RayTable.XSteps[column] != static_cast<int16_t>((forward_x + side_x * k) * 2 / 160);
      differing_rays +=
          RayTable.YSteps[column] != static_cast<int16_t>((forward_y + side_y * k) * 2 / 160);
    }
    // The sky plane's 2.14 fixed-point sines (render/sky_plane.cpp).
    for (const uint16_t a : {h, side}) {
      differing_sky += static_cast<int32_t>(HeadingSine(a) * 16384) !=
                       static_cast<int32_t>(GlibcHeadingSine(a) * 16384);
      differing_sky += static_cast<int32_t>(HeadingCosine(a) * 16384) !=
                       static_cast<int32_t>(GlibcHeadingCosine(a) * 16384);
    }
    // The autopilot's curves (driver/frame_loop.cpp).
    struct Curve {
      double Period, Amplitude;
    };
    for (const Curve c : {Curve{360, 3}, Curve{400, 3}, Curve{125, 17}})
      differing_curves += static_cast<int16_t>(c.Amplitude * ExactSine(n / c.Period * pi)) !=
                          static_cast<int16_t>(c.Amplitude * std::sin(n / c.Period * pi));
    // The title strip's window (render/title_strip.cpp), by the engine.
    const int dx = static_cast<int>(std::sin(n / 180.0 * pi) * 30 + 30);
    const int dy = static_cast<int>(std::sin(n / 180.0 * pi) * 20 + 20);
    differing_windows += TitleStripWindow(h, h) != (dy * 320 + dx) % 5120 + 5120;
  }
  EXPECT_EQ(differing_rays, 0);
  EXPECT_EQ(differing_sky, 0);
  EXPECT_EQ(differing_curves, 0);
  EXPECT_EQ(differing_windows, 0);

  // The title strip's pattern, 320 x 48, built by the engine.
  UseTestBuffers();
  FetchFontGlyphs();
  BuildTitleStrip();
  int differing_pattern = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const double wave = 3 * std::sin(x / 45.0 * pi) + 3 * std::sin(y / 8.0 * pi);
      differing_pattern += TitleStrip[(16 + y) * ScreenWidth + x] !=
                           static_cast<uint8_t>(static_cast<int>(wave) + 6);
    }
  EXPECT_EQ(differing_pattern, 0);
}
#endif

}  // namespace
