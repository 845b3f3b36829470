#include "host/monitor/monitor_look.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/pc/default_palette.h"

namespace {

// ---- The monitor's light, in plain arithmetic -----------------------------
//
// Only +, -, x, / and the square root are used here: they round the same
// on every machine, so every host plans the same coefficients.

// The monitor's gamma is 2.5: a level x (0..1) gives x^2.5 of light.
double Light(double x) { return x * x * std::sqrt(x); }

// Light back to a level: y = t^0.4, the y with y^5 = t^2, by Newton's
// steps from above: t^0.375 (three square roots of t^3) is near it, one
// step goes above the root if it was not, and from above every step comes
// down towards it, until rounding stops it coming down.
double Level(double t) {
  const double target = t * t;
  if (t <= 0 || target <= 0) return 0;  // below 1e-154: a level of 0 to 60 places
  const auto step = [&](double y) {
    const double y2 = y * y;
    return (4 * y + target / (y2 * y2)) / 5;
  };
  double y = step(std::sqrt(std::sqrt(std::sqrt(t * t * t))));
  for (;;) {
    const double next = step(y);
    if (!(next < y)) return y;
    y = next;
  }
}

// A spot's profile across its line: 1 at its centre, falling smoothly to
// 0 at t = 1 (t in half-widths). Its area is 16/15 half-widths.
double Spot(double t) {
  t = std::abs(t);
  if (t >= 1) return 0;
  const double u = 1 - t * t;
  return u * u;
}
constexpr double SpotArea = 16.0 / 15;

// The parameters of each preset.
struct PresetLook {
  // A beam's half-width in lines, for a run of one line, at light 0 and
  // how much it widens at full light; a run of n lines is n times wider.
  // The beam's light is the colour's whatever its width, so a flat area
  // keeps its light and a wider spot is a dimmer one; the gap between
  // lines is what the spots leave.
  double HalfWidth, Widening;
  // The least half-width of a run of one line's spot, in output rows: a
  // narrower spot would look different on each line as the line's rows
  // fall differently on it.
  double LeastRows;
  // The light the grille takes from the other two colours, where its
  // triads are fine (see FineTriads).
  double GrilleDepth;
  // The flat colour's light kept: the grille's stripes are brightened by
  // what they take, so that 1 keeps every colour's light but where a
  // stripe or a spot's centre would pass the brightest level.
  double Gain;
};

// Chosen by measuring flat pictures at the heights of common screens
// (tools/monitor's scape_monitor_measures; docs/monitor.md has the
// figures): lines that show (the gap takes some 50 % to 70 % of the light
// at dark levels, 40 % to 60 % at mid grey, 15 % to 25 % at white) where
// each line has 3 output rows or more; a light gap (some 20 %) between the
// picture's rows down to 1.5 rows a line; else rows blended. Narrower
// spots, deeper gaps or more widening than these vary more from line to
// line where a line's rows fall differently on it.
constexpr PresetLook LookOf(MonitorPreset preset) {
  switch (preset) {
    case MonitorPreset::Lines: return {0.6, 0.15, 2.2, 0.3, 1.0};
    case MonitorPreset::LightGap: return {0.75, 0.15, 0, 0.3, 1.0};
    case MonitorPreset::Soft: return {0, 0, 0, 0, 1.0};
  }
  return {};
}

// A run of scanned lines drawn by one beam: lines First..First+Count-1,
// all of composed row Row.
struct Beam {
  int First, Count, Row;
};

// The composed row of scanned line l.
int RowOfLine(int l, bool border) {
  if (!border) return 1 + l / 2;
  if (l < OverscanLines) return ComposedTop;
  if (l < OverscanLines + 400) return 1 + (l - OverscanLines) / 2;
  return ComposedBottom;
}

// The beams down the raster: every line its own with Lines (and Soft,
// where the runs only say which row a line shows); otherwise a picture
// row's two lines together, and the border's lines in pairs counted away
// from the picture.
std::vector<Beam> BeamsDown(MonitorPreset preset, bool border) {
  const int lines = border ? MonitorLines : 400;
  std::vector<Beam> beams;
  if (preset != MonitorPreset::LightGap) {
    for (int l = 0; l < lines; ++l) beams.push_back({l, 1, RowOfLine(l, border)});
    return beams;
  }
  const int top = border ? OverscanLines : 0;
  for (int end = top; end > 0; end -= 2) {
    const int first = std::max(0, end - 2);
    beams.insert(beams.begin(), {first, end - first, ComposedTop});
  }
  for (int r = 0; r < 200; ++r) beams.push_back({top + 2 * r, 2, 1 + r});
  for (int first = top + 400; first < lines; first += 2)
    beams.push_back({first, std::min(2, lines - first), ComposedBottom});
  return beams;
}

// The grille's triads a dot of the raster where it shows at its preset's
// depth, and where it no longer shows.
constexpr double FineTriads = 1.2, CoarseTriads = 0.5;

constexpr int Samples = 16;  // points down each output row where the light is taken

// The light each composed row sends into output row y, for a colour of
// light v: Light[i] for the 64 DAC levels.
struct RowLight {
  int Row;
  std::array<double, 64> At;
};

// The light of each of the 64 DAC levels.
std::array<double, 64> LevelLights() {
  std::array<double, 64> lights{};
  for (int i = 0; i < 64; ++i) lights[i] = Light(DacLevelTo8Bit(static_cast<uint8_t>(i)) / 255.0);
  return lights;
}

std::vector<RowLight> LightIntoRow(int y, int raster_rows, int lines, MonitorPreset preset,
                                   const PresetLook& look, const std::vector<Beam>& beams) {
  static const std::array<double, 64> level_lights = LevelLights();
  // Each level's spot, for a run of one line: its half-width's reciprocal
  // and its light a sample, spread over its area.
  std::array<double, 64> reciprocal{}, share{};
  for (int i = 0; i < 64; ++i) {
    const double half_width = look.HalfWidth + look.Widening * level_lights[i];
    reciprocal[i] = 1 / half_width;
    share[i] = level_lights[i] / (half_width * SpotArea) / Samples;
  }
  std::vector<RowLight> rows;
  const auto entry = [&](int row) -> RowLight& {
    for (RowLight& r : rows)
      if (r.Row == row) return r;
    rows.push_back({row, {}});
    return rows.back();
  };
  for (int k = 0; k < Samples; ++k) {
    // The sample's place down the raster, in lines.
    const double s = (y + (k + 0.5) / Samples) * lines / raster_rows;
    // The beams run down the raster, none more than 2 lines long and none
    // reaching 2 lines beyond its centre: only the run holding the sample
    // and the two either side of it may reach it.
    const auto holding = std::upper_bound(beams.begin(), beams.end(), s,
                                          [](double at, const Beam& b) { return at < b.First; });
    const auto first = holding - std::min<std::ptrdiff_t>(3, holding - beams.begin());
    const auto last = holding + std::min<std::ptrdiff_t>(2, beams.end() - holding);
    for (auto b_at = first; b_at != last; ++b_at) {
      const Beam& b = *b_at;
      if (preset == MonitorPreset::Soft) {
        if (s >= b.First && s < b.First + b.Count) {
          RowLight& r = entry(b.Row);
          for (int i = 0; i < 64; ++i) r.At[i] += level_lights[i] / Samples;
        }
        continue;
      }
      const double centre = b.First + b.Count / 2.0;
      const double reach = b.Count * (look.HalfWidth + look.Widening);
      if (std::abs(s - centre) >= reach) continue;
      RowLight& r = entry(b.Row);
      // The beam's light is the colour's whatever its width: spread over
      // the spot, whose area is that of its lines (a run of n lines is n
      // times as wide and has n times the light).
      const double offset = (s - centre) / b.Count;
      for (int i = 0; i < 64; ++i) r.At[i] += share[i] * Spot(offset * reciprocal[i]);
    }
  }
  // At most two rows reach a row (a beam reaches less than a row and a
  // half beyond its centre); keep the two brightest if ever more did.
  std::sort(rows.begin(), rows.end(),
            [](const RowLight& a, const RowLight& b) { return a.At[63] > b.At[63]; });
  if (rows.size() > 2) rows.resize(2);
  std::sort(rows.begin(), rows.end(),
            [](const RowLight& a, const RowLight& b) { return a.Row < b.Row; });
  return rows;
}

// K1 and K2 (in 256ths, 0..256) with c K1 / 256 + sq(c) K2 / 256 nearest
// to wanted[i] over the 64 levels c; with squares off, K1 alone. An error
// counts in proportion to the level (a step of a dark level shows as much
// as a proportionate step of a bright one), but not without bound near
// black. First by least squares, then the whole coefficients near that
// tried with the drawing's own arithmetic, which drops each term's
// fraction below a 64th of a level, so that the rows' truncations do not add up to a difference
// from row to row.
struct Coefficients {
  uint16_t K1, K2;
};

uint16_t Rounded(double k) { return static_cast<uint16_t>(std::clamp(k + 0.5, 0.0, 256.0)); }

double FitWeight(int level) {
  const double d = level + 16.0;
  return 1 / (d * d);
}

Coefficients Fit(const std::array<double, 64>& wanted, bool squares) {
  double cc = 0, cq = 0, qq = 0, cw = 0, qw = 0;
  for (int i = 0; i < 64; ++i) {
    const double weight = FitWeight(DacLevelTo8Bit(i));
    const double c = DacLevelTo8Bit(i) / 256.0, q = SquareLevel(DacLevelTo8Bit(i)) / 256.0;
    cc += weight * c * c, cq += weight * c * q, qq += weight * q * q;
    cw += weight * c * wanted[i], qw += weight * q * wanted[i];
  }
  Coefficients fit{Rounded(cw / cc), 0};
  if (squares) {
    const double det = cc * qq - cq * cq;
    const double k1 = (cw * qq - qw * cq) / det, k2 = (qw * cc - cw * cq) / det;
    if (k2 >= 0)
      fit = k1 < 0 ? Coefficients{0, Rounded(qw / qq)} : Coefficients{Rounded(k1), Rounded(k2)};
  }
  const auto error = [&](int k1, int k2) {
    double sum = 0;
    for (int i = 0; i < 64; ++i) {
      const uint32_t c = DacLevelTo8Bit(i);
      constexpr uint32_t Unity = 1024;  // the grille's factor that keeps a level
      const uint32_t s =
          MonitorTerm(GrilledLevel(c, Unity), static_cast<uint32_t>(k1)) +
          MonitorTerm(GrilledLevel(SquareLevel(c), Unity), static_cast<uint32_t>(k2));
      const double e = s / 64.0 - wanted[i];
      sum += FitWeight(static_cast<int>(c)) * e * e;
    }
    return sum;
  };
  constexpr int Near = 3;
  Coefficients best = fit;
  double best_error = error(fit.K1, fit.K2);
  for (int k1 = std::max(0, fit.K1 - Near); k1 <= std::min(256, fit.K1 + Near); ++k1)
    for (int k2 = squares ? std::max(0, fit.K2 - Near) : 0;
         k2 <= (squares ? std::min(256, fit.K2 + Near) : 0); ++k2) {
      const double e = error(k1, k2);
      if (e < best_error)
        best_error = e, best = {static_cast<uint16_t>(k1), static_cast<uint16_t>(k2)};
    }
  return best;
}

int RoundedDiv(int64_t a, int64_t b) { return static_cast<int>((2 * a + b) / (2 * b)); }

}  // namespace

MonitorPreset PresetFor(int raster_rows, int lines) {
  if (raster_rows >= 3 * lines) return MonitorPreset::Lines;
  if (2 * raster_rows >= 3 * lines) return MonitorPreset::LightGap;
  return MonitorPreset::Soft;
}

MonitorPlan PlanMonitor(int width, int height, bool border) {
  return PlanMonitor(width, height, border, std::nullopt);
}

MonitorPlan PlanMonitor(int width, int height, bool border, std::optional<MonitorPreset> preset) {
  MonitorPlan plan;
  plan.Width = std::max(0, width);
  plan.Height = std::max(0, height);
  plan.Border = border;
  const int lines = border ? MonitorLines : 400;

  // The raster's shape: the picture's 640 dots are 4 wide for its 400
  // lines' 3, and the overscan's dots and lines are the same size.
  const int64_t aspect_w = int64_t{border ? MonitorDots : 640} * 4 * 400;
  const int64_t aspect_h = int64_t{lines} * 3 * 640;
  if (int64_t{plan.Width} * aspect_h >= int64_t{plan.Height} * aspect_w) {
    plan.RasterHeight = plan.Height;
    plan.RasterWidth = std::min(plan.Width, RoundedDiv(plan.Height * aspect_w, aspect_h));
  } else {
    plan.RasterWidth = plan.Width;
    plan.RasterHeight = std::min(plan.Height, RoundedDiv(plan.Width * aspect_h, aspect_w));
  }
  plan.X = (plan.Width - plan.RasterWidth) / 2;
  plan.Y = (plan.Height - plan.RasterHeight) / 2;
  plan.PictureWidth =
      border ? RoundedDiv(int64_t{plan.RasterWidth} * 640, MonitorDots) : plan.RasterWidth;
  plan.PictureHeight =
      border ? RoundedDiv(int64_t{plan.RasterHeight} * 400, MonitorLines) : plan.RasterHeight;
  plan.PictureX = plan.X + (plan.RasterWidth - plan.PictureWidth) / 2;
  plan.PictureY = plan.Y + (plan.RasterHeight - plan.PictureHeight) / 2;
  if (plan.RasterWidth <= 0 || plan.RasterHeight <= 0) return plan;

  plan.Preset = preset.value_or(PresetFor(plan.RasterHeight, lines));
  // A spot narrower than LeastRows output rows is widened, never so far
  // that spots overlap at a neighbour's centre.
  PresetLook look = LookOf(plan.Preset);
  const double rows_per_line = static_cast<double>(plan.RasterHeight) / lines;
  look.HalfWidth =
      std::min(std::max(look.HalfWidth, look.LeastRows / rows_per_line), 1 - look.Widening);

  // Across: the sharp scaling's taps with an edge about 1.5 output pixels
  // wide, the amplifier's softening (a factor of 1 is plainly linear).
  plan.ComposedWidth = border ? ScreenWidth + OverscanDots : ScreenWidth;
  const int cw = plan.ComposedWidth;
  const int factor = std::max(1, (4 * plan.RasterWidth + 3 * cw) / (6 * cw));
  plan.Across = PlanColumns(AxisTaps(cw, factor, plan.RasterWidth));

  // Down: each output row's light from the beams, back to levels, shared
  // between the rows by their light and fitted to the two coefficients.
  const std::vector<Beam> beams = BeamsDown(plan.Preset, border);
  // A row's level is at most its colour's (no coefficient passes 256), but
  // a narrow spot is brighter at its centre than the flat colour: the rows
  // are planned for a light peak times less, which the grille's factors
  // give back. The narrowest spot, the darkest colour's, is the brightest
  // for its light, and no two spots overlap at a centre (half-widths stay
  // below a run's lines).
  const double peak = plan.Preset == MonitorPreset::Soft ? 1 : 1 / (look.HalfWidth * SpotArea);
  const bool squares = plan.Preset == MonitorPreset::Lines;
  plan.Rows.resize(static_cast<size_t>(plan.RasterHeight));
  for (int y = 0; y < plan.RasterHeight; ++y) {
    const std::vector<RowLight> into =
        LightIntoRow(y, plan.RasterHeight, lines, plan.Preset, look, beams);
    MonitorRow& row = plan.Rows[static_cast<size_t>(y)];
    if (into.empty()) continue;
    std::array<std::array<double, 64>, 2> wanted{};
    for (int i = 0; i < 64; ++i) {
      double total = 0;
      for (const RowLight& r : into) total += r.At[i];
      const double level = 255 * Level(total / peak);
      for (size_t j = 0; j < into.size(); ++j)
        wanted[j][i] = total > 0 ? level * into[j].At[i] / total : 0;
    }
    const Coefficients a = Fit(wanted[0], squares);
    row.A = static_cast<int16_t>(into[0].Row);
    row.K1a = a.K1, row.K2a = a.K2;
    if (into.size() > 1) {
      const Coefficients b = Fit(wanted[1], squares);
      row.B = static_cast<int16_t>(into[1].Row);
      row.K1b = b.K1, row.K2b = b.K2;
    }
  }

  // The grille: stripes of red, green and blue, one output pixel each,
  // counted from the raster's left edge, so a triad is 3 pixels wide. A
  // monitor's grille is finer than its dots (some 1.3 triads a dot); where
  // the output's triads are as coarse as a dot or coarser they would show
  // as stripes of their own, so the grille is lightened as its triads
  // grow, from the preset's depth at FineTriads a dot to none at
  // CoarseTriads. The light it takes is made up by the gain, which may
  // saturate the brightest colours as a monitor turned up does.
  const double triads_per_dot = plan.RasterWidth / 3.0 / (border ? MonitorDots : 640);
  const double fineness =
      std::clamp((triads_per_dot - CoarseTriads) / (FineTriads - CoarseTriads), 0.0, 1.0);
  const double depth = look.GrilleDepth * fineness;
  const double kept = (1 + 2 * (1 - depth)) / 3;
  const double gain = look.Gain * peak / kept;
  const auto grille_factor = [](double g) {
    return static_cast<uint16_t>(std::min<double>(1024 * Level(g) + 0.5, MostGrilleFactor));
  };
  const std::array<uint16_t, 2> factors = {grille_factor(gain), grille_factor(gain * (1 - depth))};
  plan.Mask.resize(static_cast<size_t>(plan.RasterWidth) * 4);
  for (int x = 0; x < plan.RasterWidth; ++x) {
    const int stripe = x % 3;  // 0 red, 1 green, 2 blue
    uint16_t* m = &plan.Mask[static_cast<size_t>(x) * 4];
    m[0] = factors[stripe == 2 ? 0 : 1];  // blue
    m[1] = factors[stripe == 1 ? 0 : 1];  // green
    m[2] = factors[stripe == 0 ? 0 : 1];  // red
    m[3] = 0;
  }
  return plan;
}
