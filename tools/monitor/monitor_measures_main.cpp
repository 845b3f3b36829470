// scape_monitor_measures: prints the figures the monitor's presets are
// chosen by, for flat pictures drawn at the heights of common screens:
//
//   scape_monitor_measures [GAMMA [WIDTH HEIGHT]...]
//
// For each output (16:9 at each height, and the window's default 960 x 720),
// with the border: the preset, the output rows of a period (a scanned line,
// or a picture row where its two lines are one beam), and for each of
// several greys the line structure's depth (the least and most over the
// picture too), the beat (how much the periods' light varies down the
// picture), and the mean light of the flat area against the sharp
// picture's; then the colours' fidelity and the grille's visibility on
// white. Light is each byte to the power of GAMMA (2.5, the monitor's, by
// default). Outputs given as WIDTH HEIGHT are measured instead.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "monitor_measures.h"

namespace {

const char* PresetName(MonitorPreset preset) {
  switch (preset) {
    case MonitorPreset::Lines: return "Lines";
    case MonitorPreset::LightGap: return "LightGap";
    case MonitorPreset::Soft: return "Soft";
  }
  return "?";
}

struct NamedColour {
  const char* Name;
  DacLevels Levels;
};

}  // namespace

int main(int argc, char** argv) {
  const double gamma = argc > 1 ? std::strtod(argv[1], nullptr) : 2.5;
  if (!(gamma > 0) || (argc > 1 && argc % 2 != 0)) {
    std::fprintf(stderr, "usage: scape_monitor_measures [GAMMA [WIDTH HEIGHT]...]\n");
    return 1;
  }
  std::vector<std::pair<int, int>> outputs = {
      {711, 400},   {960, 540},   {960, 720},   {1280, 720},  {1600, 900},  {1920, 1080},
      {2133, 1200}, {2560, 1440}, {2844, 1600}, {3200, 1800}, {3840, 2160}, {4266, 2400}};
  if (argc > 2) {
    outputs.clear();
    for (int i = 2; i + 1 < argc; i += 2)
      outputs.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1])});
  }
  const int greys[] = {8, 16, 32, 48, 63};
  const NamedColour colours[] = {{"red", {63, 0, 0}},
                                 {"orange", {63, 32, 0}},
                                 {"sky", {24, 40, 63}},
                                 {"grass", {8, 40, 8}},
                                 {"dark-blue", {0, 0, 24}}};
  std::printf("gamma %.2f; greys by DAC level (of 63): depth mean [least..most], beat, light\n",
              gamma);
  for (const auto& [w, h] : outputs) {
    const FlatFigures first = MeasureFlat(w, h, true, {63, 63, 63}, gamma);
    std::printf("%4dx%-4d %-8s %5.2f rows/period\n", w, h, PresetName(first.Preset),
                first.PeriodRows);
    for (const int g : greys) {
      const FlatFigures f = MeasureFlat(
          w, h, true, {static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)},
          gamma);
      std::printf("  grey %2d: depth %.2f [%.2f..%.2f]  beat %.2f%% (%.2f levels)  light %.3f\n", g,
                  f.Depth, f.LeastDepth, f.MostDepth, 100 * f.Beat, f.BeatLevels, f.Fidelity[1]);
    }
    for (const NamedColour& c : colours) {
      const FlatFigures f = MeasureFlat(w, h, true, c.Levels, gamma);
      std::printf("  %-9s light r %.3f g %.3f b %.3f  beat %.2f%% (%.2f levels)\n", c.Name,
                  f.Fidelity[0], f.Fidelity[1], f.Fidelity[2], 100 * f.Beat, f.BeatLevels);
    }
    std::printf("  grille on white: luminance %.1f%%, colour %.1f%%\n", 100 * first.GrilleLuminance,
                100 * first.GrilleColour);
  }
  return 0;
}
