#include "monitor_measures.h"

#include <algorithm>
#include <cmath>

#include "host/monitor/monitor_drawing.h"
#include "host/pc/beam_palette.h"
#include "platform.h"

namespace {

constexpr std::array<double, 3> LuminanceWeights = {0.2126, 0.7152, 0.0722};  // red, green, blue

double ByteLight(uint32_t byte, double gamma) { return std::pow(byte / 255.0, gamma); }

// The light of each byte, for one gamma.
std::array<double, 256> LightTable(double gamma) {
  std::array<double, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) table[b] = ByteLight(b, gamma);
  return table;
}

// The light of each channel of a word (red, green, blue).
std::array<double, 3> WordLight(uint32_t word, const std::array<double, 256>& light) {
  return {light[(word >> 16) & 0xFF], light[(word >> 8) & 0xFF], light[word & 0xFF]};
}

double Luminance(const std::array<double, 3>& light) {
  return LuminanceWeights[0] * light[0] + LuminanceWeights[1] * light[1] +
         LuminanceWeights[2] * light[2];
}

// The mean of profile (one value a row, even across the row) weighted by
// a triangle of the given half-base centred at the given place, in rows.
// A triangle two periods wide passes none of the period's own light
// pattern nor its harmonics, as a box one period wide would not either;
// but a box counts a row its edge cuts as if the row's light were even
// across it, which it is not, and so varies where the light does not.
double TriangleMean(const std::vector<double>& profile, double centre, double half_base) {
  constexpr int Steps = 64;  // points a row where the triangle is taken
  double sum = 0, weight = 0;
  const int first = std::max(0, static_cast<int>(std::floor(centre - half_base)));
  const int last = std::min(static_cast<int>(profile.size()) - 1,
                            static_cast<int>(std::floor(centre + half_base)));
  for (int y = first; y <= last; ++y)
    for (int k = 0; k < Steps; ++k) {
      const double w = std::max(0.0, 1 - std::abs(y + (k + 0.5) / Steps - centre) / half_base);
      sum += w * profile[static_cast<size_t>(y)], weight += w;
    }
  return weight > 0 ? sum / weight : 0;
}

}  // namespace

std::vector<uint32_t> DrawFlatMonitor(const MonitorPlan& plan, DacLevels colour) {
  DacPalette palette;
  palette.fill(colour);
  BeamPalette beam;
  ResetBeamPalette(beam, palette);
  const std::vector<uint8_t> screen(ScreenPixels, 1);
  std::vector<uint32_t> output(static_cast<size_t>(plan.Width) * plan.Height);
  ShownPicture shown;
  MonitorRows rows;
  std::vector<OutputRows> changed;
  DrawMonitorRefresh(plan, beam, screen.data(), output.data(), static_cast<size_t>(plan.Width),
                     shown, rows, changed, MonitorPath::Portable);
  return output;
}

FlatFigures MeasureFlat(int width, int height, bool border, DacLevels colour, double gamma,
                        std::optional<MonitorPreset> preset) {
  const MonitorPlan plan = PlanMonitor(width, height, border, preset);
  const std::vector<uint32_t> output = DrawFlatMonitor(plan, colour);
  FlatFigures f;
  f.Preset = plan.Preset;
  if (plan.PictureWidth <= 0 || plan.PictureHeight <= 0) return f;
  const auto at = [&](int x, int y) { return output[static_cast<size_t>(y) * plan.Width + x]; };
  const std::array<double, 256> light_of = LightTable(gamma);

  // Row by row over the picture's columns, and column by column over its
  // rows, each channel's light.
  std::vector<std::array<double, 3>> row_light(static_cast<size_t>(plan.RasterHeight));
  std::vector<std::array<double, 3>> column_light(static_cast<size_t>(plan.PictureWidth));
  for (int y = 0; y < plan.RasterHeight; ++y)
    for (int x = 0; x < plan.PictureWidth; ++x) {
      const std::array<double, 3> light = WordLight(at(plan.PictureX + x, plan.Y + y), light_of);
      for (int c = 0; c < 3; ++c) {
        row_light[static_cast<size_t>(y)][c] += light[c] / plan.PictureWidth;
        const int inside = plan.Y + y - plan.PictureY;
        if (inside >= 0 && inside < plan.PictureHeight)
          column_light[static_cast<size_t>(x)][c] += light[c] / plan.PictureHeight;
      }
    }
  std::vector<double> profile;
  for (const auto& light : row_light) profile.push_back(Luminance(light));

  // Down the picture's periods. Without the border the first and last two
  // periods' triangles meet the raster's edge, where a beam is cut; they
  // are left out.
  const int lines = border ? MonitorLines : 400, top = border ? OverscanLines : 0;
  const double rows_per_line = static_cast<double>(plan.RasterHeight) / lines;
  const int period_lines = plan.Preset == MonitorPreset::LightGap ? 2 : 1;
  f.PeriodRows = rows_per_line * period_lines;
  std::vector<double> means, depths;
  for (int l = top; l + period_lines <= top + 400; l += period_lines) {
    if (!border && (l < 2 * period_lines || l + 2 * period_lines > 400)) continue;
    const double from = l * rows_per_line, to = (l + period_lines) * rows_per_line;
    means.push_back(TriangleMean(profile, (from + to) / 2, to - from));
    double peak = 0, gap = 1e9;
    for (int y = static_cast<int>(std::ceil(from - 0.5)); y + 0.5 < to; ++y) {
      peak = std::max(peak, profile[static_cast<size_t>(y)]);
      gap = std::min(gap, profile[static_cast<size_t>(y)]);
    }
    depths.push_back(peak > 0 ? 1 - gap / peak : 0);
  }
  double mean = 0;
  for (const double m : means) mean += m / means.size();
  const auto [least, most] = std::minmax_element(means.begin(), means.end());
  f.Beat = mean > 0 ? (*most - *least) / mean : 0;
  f.BeatLevels = 255 * (std::pow(*most, 1 / gamma) - std::pow(*least, 1 / gamma));
  for (const double d : depths) f.Depth += d / depths.size();
  const auto [least_depth, most_depth] = std::minmax_element(depths.begin(), depths.end());
  f.LeastDepth = *least_depth, f.MostDepth = *most_depth;

  // The colour: the picture's mean light against the sharp picture's.
  const std::array<double, 3> sharp = {ByteLight(DacLevelTo8Bit(colour.Red), gamma),
                                       ByteLight(DacLevelTo8Bit(colour.Green), gamma),
                                       ByteLight(DacLevelTo8Bit(colour.Blue), gamma)};
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (const auto& light : column_light) sum += light[c];
    f.Fidelity[c] = (sharp[c] > 0 ? 0 : 1) +
                    sum / column_light.size() / std::max(sharp[c], 1.0 * (sharp[c] <= 0));
  }

  // The grille across the middle half of the picture, clear of its edges.
  std::array<double, 4> low{1e9, 1e9, 1e9, 1e9}, high{}, sum{};
  const size_t first = column_light.size() / 4, last = 3 * column_light.size() / 4;
  for (size_t x = first; x < last; ++x) {
    const std::array<double, 3>& light = column_light[x];
    const std::array<double, 4> values = {light[0], light[1], light[2], Luminance(light)};
    for (int i = 0; i < 4; ++i)
      low[i] = std::min(low[i], values[i]), high[i] = std::max(high[i], values[i]),
      sum[i] += values[i] / (last - first);
  }
  const auto modulation = [&](int i) { return sum[i] > 0 ? (high[i] - low[i]) / sum[i] : 0; };
  f.GrilleLuminance = modulation(3);
  f.GrilleColour = std::max({modulation(0), modulation(1), modulation(2)});
  return f;
}
