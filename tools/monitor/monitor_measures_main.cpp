// scape_monitor_measures: prints the figures the monitor's presets are
// chosen by, as the tables of docs/monitor.md, for flat pictures drawn at
// the heights of common screens with each preset:
//
//   scape_monitor_measures [GAMMA [WIDTH HEIGHT]...]
//
// For each output (16:9 at each height, and the window's default 960 x 720),
// with the border, and each preset (the one the size chooses in bold): the
// output rows of a period (a scanned line, or a picture row where its two
// lines are one beam); the line structure's depth (1 - gap / peak) for a
// dark grey, a mid grey and white, and the least depth of a mid grey's
// lines; the beat, the most that a period's light differs from another's
// down the picture, in levels (of 255) over greys and colours, and in
// percent of light over the greys from a quarter level up; the light kept
// against the sharp picture's, least and most over the mid greys and over
// the darkest grey and white; and the grille's colour stripes on a mid grey.
// Light is each byte to the power of GAMMA (2.5, the monitor's, by
// default). Outputs given as WIDTH HEIGHT are measured instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

DacLevels Grey(int level) {
  const auto v = static_cast<uint8_t>(level);
  return {v, v, v};
}

}  // namespace

int main(int argc, char** argv) {
  const double gamma = argc > 1 ? std::strtod(argv[1], nullptr) : 2.5;
  if (!(gamma > 0) || (argc > 1 && argc % 2 != 0)) {
    std::fprintf(stderr, "usage: scape_monitor_measures [GAMMA [WIDTH HEIGHT]...]\n");
    return 1;
  }
  std::vector<std::pair<int, int>> outputs = {
      {711, 400},   {960, 540},   {960, 720},   {1280, 720},  {1600, 900}, {1920, 1080},
      {2133, 1200}, {2560, 1440}, {2844, 1600}, {3840, 2160}, {4266, 2400}};
  if (argc > 2) {
    outputs.clear();
    for (int i = 2; i + 1 < argc; i += 2)
      outputs.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1])});
  }
  const std::vector<int> greys = {8, 16, 24, 32, 40, 48, 56, 63};
  const std::vector<DacLevels> colours = {{63, 32, 0}, {8, 40, 8}, {24, 40, 56}, {0, 0, 24}};
  std::printf("Light read with gamma %.2f.\n\n", gamma);
  std::printf(
      "| output | preset | rows a period | depth: dark, mid, white | least depth (mid) | beat "
      "(levels) | beat (light) | light kept: mid greys | darkest, white | grille |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& [w, h] : outputs) {
    const MonitorPreset chosen = PlanMonitor(w, h, true).Preset;
    for (const MonitorPreset preset :
         {MonitorPreset::Lines, MonitorPreset::LightGap, MonitorPreset::Soft}) {
      const auto measure = [&](DacLevels c) { return MeasureFlat(w, h, true, c, gamma, preset); };
      double beat_levels = 0, beat_light = 0, mid_least = 10, mid_most = 0;
      std::vector<FlatFigures> grey_figures;
      for (const int g : greys) {
        const FlatFigures f = measure(Grey(g));
        grey_figures.push_back(f);
        beat_levels = std::max(beat_levels, f.BeatLevels);
        if (g >= 16) beat_light = std::max(beat_light, f.Beat);
        if (g >= 24 && g <= 48)
          for (const double kept : f.Fidelity)
            mid_least = std::min(mid_least, kept), mid_most = std::max(mid_most, kept);
      }
      for (const DacLevels& c : colours) beat_levels = std::max(beat_levels, measure(c).BeatLevels);
      const FlatFigures& dark = grey_figures[1];   // 16
      const FlatFigures& mid = grey_figures[4];    // 40
      const FlatFigures& white = grey_figures[7];  // 63
      const bool is_chosen = preset == chosen;
      std::printf(
          "| %s%dx%d%s | %s%s%s | %.2f | %.2f, %.2f, %.2f | %.2f | %.2f | %.1f %% | %.3f..%.3f | "
          "%.3f, %.3f | %.1f %% |\n",
          is_chosen ? "**" : "", w, h, is_chosen ? "**" : "", is_chosen ? "**" : "",
          PresetName(preset), is_chosen ? "**" : "", mid.PeriodRows, dark.Depth, mid.Depth,
          white.Depth, mid.LeastDepth, beat_levels, 100 * beat_light, mid_least, mid_most,
          grey_figures[0].Fidelity[1], white.Fidelity[1], 100 * mid.GrilleColour);
    }
  }
  return 0;
}
