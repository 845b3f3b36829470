// Measures of the monitor's look on flat pictures: what the presets are
// chosen by (tools/monitor's scape_monitor_measures prints them) and what
// the tests hold them to.
//
// A flat picture is one colour everywhere, the border too. Its output is
// read in light (each byte to the power of the gamma), averaged over the
// picture's columns row by row (which the grille does not change) and over
// its rows column by column (which the lines do not change).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "host/monitor/monitor_look.h"
#include "host/pc/default_palette.h"

// The output of a refresh whose every pixel and border is the colour,
// drawn by the reference.
std::vector<uint32_t> DrawFlatMonitor(const MonitorPlan& plan, DacLevels colour);

struct FlatFigures {
  MonitorPreset Preset = MonitorPreset::Soft;
  // The output rows of a period: a scanned line, or a picture row's two
  // lines where they are one beam (LightGap).
  double PeriodRows = 0;
  // The line structure: 1 - gap / peak of the rows' light within each
  // period, the mean over the picture's periods and the least and most.
  double Depth = 0, LeastDepth = 0, MostDepth = 0;
  // The beat: (most - least) / mean of the periods' light down the
  // picture, each period's taken with a triangle two periods wide centred
  // on it. A look without moire keeps every period as bright as the next.
  double Beat = 0;
  // The same in levels: the flat byte (0..255) as bright as the brightest
  // period less the one as bright as the darkest.
  double BeatLevels = 0;
  // The mean light of each channel (red, green, blue) over the picture
  // against the sharp picture's; 1 is exact.
  std::array<double, 3> Fidelity{};
  // The grille: (most - least) / mean of the columns' light across the
  // middle of the picture, for the luminance and for the channel that
  // varies most.
  double GrilleLuminance = 0, GrilleColour = 0;
};

// The figures of a flat picture of the colour drawn at the output's size
// (with the given preset, else the size's), its light read with the given
// gamma.
FlatFigures MeasureFlat(int width, int height, bool border, DacLevels colour, double gamma = 2.5,
                        std::optional<MonitorPreset> preset = std::nullopt);
