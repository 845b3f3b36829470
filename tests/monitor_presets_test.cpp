// The monitor's look on flat pictures, as measured (testbed's
// monitor_measures.h): never a beat down the raster at any output height,
// lines where lines are drawn, a light gap or none where they cannot be,
// the colours' light kept, the grille only where its triads are fine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/monitor/monitor_look.h"
#include "monitor_measures.h"

namespace {

// The beat's bound: the brightest period of a flat picture is at most as
// much brighter than the darkest as a flat picture 3 levels (of 255)
// brighter, and for the greys from half the level up at most 4 % brighter
// in light. A line's own output rows are whole levels, so a period's light
// cannot be exact to much better than a level. (Measured every 12 rows
// from 400 to 2400, the worst is 2.7 levels and 3.3 %.)
constexpr double BeatLevelsBound = 3, BeatLightBound = 0.04;

struct Output {
  int Width, Height;
  bool Border;
};

std::string Name(const testing::TestParamInfo<Output>& info) {
  return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height) +
         (info.param.Border ? "" : "_no_border");
}

DacLevels Grey(int level) {
  const auto v = static_cast<uint8_t>(level);
  return {v, v, v};
}

// Outputs from 400 to 2400 rows: the common screens (16:9), the window's
// default size, and heights either side of where a preset gives way to the
// next (621 and 1242 rows with the border: 1.5 and 3 rows a line).
std::vector<Output> Outputs() {
  std::vector<Output> outputs;
  for (const int height :
       {400,  450,  480,  540,  600,  620,  622,  700,  768,  800,  900,  1000, 1050,
        1080, 1152, 1200, 1241, 1243, 1300, 1440, 1600, 1800, 2000, 2160, 2400})
    outputs.push_back({height * 16 / 9, height, true});
  outputs.push_back({960, 720, true});
  for (const int height : {600, 1080, 1440, 2160})
    outputs.push_back({height * 16 / 9, height, false});
  return outputs;
}

class MonitorBeat : public testing::TestWithParam<Output> {};

TEST_P(MonitorBeat, EveryPeriodOfAFlatPictureIsAsBrightAsTheNext) {
  const Output o = GetParam();
  const std::vector<DacLevels> colours = {Grey(8),  Grey(16), Grey(24),    Grey(32),
                                          Grey(48), Grey(63), {63, 32, 0}, {8, 40, 8}};
  for (const DacLevels& c : colours) {
    SCOPED_TRACE(testing::Message()
                 << "colour " << int{c.Red} << "," << int{c.Green} << "," << int{c.Blue});
    const FlatFigures f = MeasureFlat(o.Width, o.Height, o.Border, c);
    EXPECT_LE(f.BeatLevels, BeatLevelsBound);
    if (c.Red == c.Green && c.Green == c.Blue && c.Red >= 32) {
      EXPECT_LE(f.Beat, BeatLightBound);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, MonitorBeat, testing::ValuesIn(Outputs()), Name);

class MonitorStructure : public testing::TestWithParam<Output> {};

// Lines at 3 output rows a line or more: a dark gap between every two
// lines, the deeper the darker the colour (a brighter spot is wider);
// a light gap between the picture's rows down to 1.5 rows a line; below
// that no lines at all.
TEST_P(MonitorStructure, LinesWhereTheyFitALightGapOrNoneBelow) {
  const Output o = GetParam();
  const int lines = o.Border ? MonitorLines : 400;
  const FlatFigures dark = MeasureFlat(o.Width, o.Height, o.Border, Grey(16));
  const FlatFigures mid = MeasureFlat(o.Width, o.Height, o.Border, Grey(40));
  const FlatFigures white = MeasureFlat(o.Width, o.Height, o.Border, Grey(63));
  if (o.Height >= 3 * lines) {
    EXPECT_EQ(mid.Preset, MonitorPreset::Lines);
    EXPECT_NEAR(mid.PeriodRows, static_cast<double>(o.Height) / lines, 1e-9);
    EXPECT_GE(dark.LeastDepth, 0.2);  // every line, wherever its rows fall
    EXPECT_GE(mid.LeastDepth, 0.15);
    EXPECT_GT(dark.Depth, mid.Depth + 0.05);
    EXPECT_GT(mid.Depth, white.Depth + 0.05);
    EXPECT_GE(white.LeastDepth, 0.03);
  } else if (2 * o.Height >= 3 * lines) {
    EXPECT_EQ(mid.Preset, MonitorPreset::LightGap);
    EXPECT_NEAR(mid.PeriodRows, 2.0 * o.Height / lines, 1e-9);  // a picture row's two lines
    for (const FlatFigures* f : {&dark, &mid}) {
      EXPECT_GE(f->LeastDepth, 0.08);
      EXPECT_LE(f->MostDepth, 0.4);
    }
  } else {
    EXPECT_EQ(mid.Preset, MonitorPreset::Soft);
    for (const FlatFigures* f : {&dark, &mid, &white}) EXPECT_LE(f->MostDepth, 0.06);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, MonitorStructure, testing::ValuesIn(Outputs()), Name);

// A flat colour's light is the sharp picture's, each channel alike (so its
// hue is kept), wherever no stripe or spot passes the brightest level: for
// mid levels within a few percent; white and the darkest levels, whose
// rows lose most to whole levels, within 15 %.
TEST(MonitorColour, AFlatColourKeepsItsLight) {
  for (const int height : {540, 720, 1080, 1440, 2160}) {
    SCOPED_TRACE(testing::Message() << height << " rows");
    const int width = height * 16 / 9;
    for (const int level : {24, 32, 40, 48})
      for (const double kept : MeasureFlat(width, height, true, Grey(level)).Fidelity)
        EXPECT_NEAR(kept, 1, 0.06) << "grey " << level;
    for (const int level : {8, 63})
      for (const double kept : MeasureFlat(width, height, true, Grey(level)).Fidelity)
        EXPECT_NEAR(kept, 1, 0.15) << "grey " << level;
    const FlatFigures sky = MeasureFlat(width, height, true, {24, 40, 56});
    const auto [least, most] = std::minmax_element(sky.Fidelity.begin(), sky.Fidelity.end());
    EXPECT_LE(*most - *least, 0.08);
  }
}

// The grille's stripes (3 output pixels a triad) where the triads are
// finer than the dots, at 2160 rows; none where each would be wider than a
// dot and show as stripes of its own, at 720 rows and below.
TEST(MonitorGrille, ShowsWhereItsTriadsAreFineAndNotWhereTheyAreCoarse) {
  EXPECT_GE(MeasureFlat(3840, 2160, true, Grey(40)).GrilleColour, 0.1);
  EXPECT_GE(MeasureFlat(2560, 1440, true, Grey(40)).GrilleColour, 0.02);
  for (const int height : {400, 540, 720}) {
    SCOPED_TRACE(testing::Message() << height << " rows");
    const FlatFigures f = MeasureFlat(height * 16 / 9, height, true, Grey(40));
    EXPECT_LT(f.GrilleColour, 0.01);
    EXPECT_LT(f.GrilleLuminance, 0.01);
  }
}

}  // namespace
