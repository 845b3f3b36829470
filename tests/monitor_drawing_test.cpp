// The monitor's look drawn: every path gives the reference's bytes, only
// what changed is drawn again, and the picture shows the raster, its
// border and its lines.
#include "host/monitor/monitor_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/pc/beam_palette.h"
#include "platform.h"

namespace {

constexpr uint32_t Guard = 0xDEADBEEF;

// An output with a guard row above and below and guard words at the right.
struct Output {
  int Width, Height;
  size_t Pitch;
  std::vector<uint32_t> Words;
  Output(int width, int height)
      : Width(width),
        Height(height),
        Pitch(static_cast<size_t>(std::max(width, 0)) + 3),
        Words(Pitch * (static_cast<size_t>(std::max(height, 0)) + 2), Guard) {}
  uint32_t* Pixels() { return Words.data() + Pitch; }
  uint32_t At(int x, int y) const {
    return Words[(static_cast<size_t>(y) + 1) * Pitch + static_cast<size_t>(x)];
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < Words.size(); ++i) {
      const size_t row = i / Pitch, column = i % Pitch;
      const bool drawn =
          row >= 1 && row <= static_cast<size_t>(Height) && column < static_cast<size_t>(Width);
      if (!drawn && Words[i] != Guard) return false;
    }
    return true;
  }
};

struct Refresh {
  std::vector<uint8_t> Screen = std::vector<uint8_t>(ScreenPixels);
  BeamPalette Beam;
};

// Random colours in every entry and random bytes, runs of them so that
// edges and flat stretches both occur.
Refresh Random(uint32_t seed) {
  Refresh r;
  std::mt19937 random(seed);
  for (uint32_t& c : r.Beam.AtStart) c = random() & 0xFFFFFF;
  r.Beam.AtStart[255] = 0xFFFFFF;  // the brightest colour saturates the grille's gain
  for (size_t i = 0; i < r.Screen.size();) {
    const uint8_t colour = static_cast<uint8_t>(random());
    for (size_t run = 1 + random() % 6; run > 0 && i < r.Screen.size(); --run)
      r.Screen[i++] = colour;
  }
  return r;
}

// Entry 0 (the border) and others rewritten during the refresh: above the
// picture's first line, at a row's first and second lines, below the
// picture.
void WriteDuringTheRefresh(Refresh& r, uint32_t seed) {
  std::mt19937 random(seed);
  for (int line : {0, 1, 41, 130, 199, 200, 257, 399, 400, 420})
    RecordPaletteWrite(r.Beam, line, 0, random() & 0xFFFFFF);
  for (int line = 10; line < 449; line += 37)
    RecordPaletteWrite(r.Beam, line, static_cast<uint8_t>(random()), random() & 0xFFFFFF);
}

// A flat picture: every pixel entry 1.
Refresh Flat(uint32_t colour, uint32_t border) {
  Refresh r;
  std::fill(r.Screen.begin(), r.Screen.end(), uint8_t{1});
  r.Beam.AtStart[0] = border;
  r.Beam.AtStart[1] = colour;
  return r;
}

// A grille factor: any up to the largest, or, for extremes, often the
// largest or 0.
uint16_t GrilleFactor(std::mt19937& random, bool extremes) {
  const uint32_t pick = random() % 4;
  if (extremes && pick < 2) return pick == 0 ? 0 : MostGrilleFactor;
  return static_cast<uint16_t>(random() % (MostGrilleFactor + 1));
}

std::vector<MonitorPath> AvailablePaths() {
  std::vector<MonitorPath> paths;
  for (MonitorPath p :
       {MonitorPath::Portable, MonitorPath::Sse41, MonitorPath::Avx2, MonitorPath::Avx512})
    if (MonitorPathAvailable(p)) paths.push_back(p);
  return paths;
}

std::string PathName(MonitorPath path) {
  switch (path) {
    case MonitorPath::Portable: return "portable";
    case MonitorPath::Sse41: return "sse4.1";
    case MonitorPath::Avx2: return "avx2";
    case MonitorPath::Avx512: return "avx-512";
  }
  return "?";
}

std::vector<OutputRows> Draw(const MonitorPlan& plan, const Refresh& r, Output& out,
                             MonitorPath path) {
  ShownPicture shown;
  MonitorRows rows;
  std::vector<OutputRows> changed;
  DrawMonitorRefresh(plan, r.Beam, r.Screen.data(), out.Pixels(), out.Pitch, shown, rows, changed,
                     path);
  return changed;
}

// The output rows (of the whole output) that show composed row r.
std::set<int> RowsShowing(const MonitorPlan& plan, int r) {
  std::set<int> shown;
  for (int y = 0; y < plan.RasterHeight; ++y) {
    const MonitorRow& row = plan.Rows[static_cast<size_t>(y)];
    if (row.A == r || row.B == r) shown.insert(plan.Y + y);
  }
  return shown;
}

std::set<int> Reported(const std::vector<OutputRows>& changed) {
  std::set<int> rows;
  for (const OutputRows& c : changed)
    for (int y = c.First; y < c.First + c.Count; ++y) rows.insert(y);
  return rows;
}

uint32_t Byte(uint32_t word, int byte) { return (word >> (8 * byte)) & 0xFF; }

// ---- Every path the reference's bytes ------------------------------------

// The arithmetic alone, where faults in lanes show best: rows of random
// levels (the extremes among them) with random coefficients up to 256 and
// grille factors far past the planned ones, up to the largest there may
// be, so that sums saturate and the 16-bit products reach their top bit;
// every width from 1 to 40, so every tail of every vector is met; b
// present and absent, squares on and off.
TEST(CombineMonitorRow, EveryPathGivesMonitorByteForEveryByte) {
  std::mt19937 random(5);
  const auto level = [&] {
    const uint32_t pick = random() % 8;
    return pick == 0 ? 0u : pick == 1 ? 255u : random() % 256;
  };
  const auto coefficient = [&] {
    const uint32_t pick = random() % 6;
    return static_cast<uint16_t>(pick == 0 ? 0 : pick == 1 ? 256 : random() % 257);
  };
  for (int width = 1; width <= 40; ++width)
    for (int trial = 0; trial < 24; ++trial) {
      MonitorPlan plan;
      plan.RasterWidth = width;
      plan.Mask.resize(static_cast<size_t>(width) * 4);
      for (size_t i = 0; i < plan.Mask.size(); ++i)
        plan.Mask[i] = i % 4 == 3 ? 0 : GrilleFactor(random, trial % 3 == 0);
      std::vector<uint32_t> a(static_cast<size_t>(width) + 8), b(a.size());
      for (size_t i = 0; i < a.size(); ++i) {
        a[i] = level() | level() << 8 | level() << 16;
        b[i] = level() | level() << 8 | level() << 16;
      }
      MonitorRow row;
      row.A = 1;
      row.K1a = coefficient(), row.K2a = trial % 2 == 0 ? coefficient() : 0;
      const bool with_b = trial % 4 < 2;
      if (with_b) row.B = 2, row.K1b = coefficient(), row.K2b = trial % 2 == 0 ? coefficient() : 0;
      std::vector<uint32_t> expected(static_cast<size_t>(width));
      for (int x = 0; x < width; ++x)
        for (int byte = 0; byte < 3; ++byte) {
          const uint32_t va = Byte(a[static_cast<size_t>(x)], byte);
          const uint32_t vb = with_b ? Byte(b[static_cast<size_t>(x)], byte) : 0;
          expected[static_cast<size_t>(x)] |=
              uint32_t{MonitorByte(va, vb, row, plan.Mask[static_cast<size_t>(4 * x + byte)])}
              << (8 * byte);
        }
      for (const MonitorPath path : AvailablePaths()) {
        SCOPED_TRACE(testing::Message()
                     << PathName(path) << " width " << width << " trial " << trial);
        std::vector<uint32_t> out(static_cast<size_t>(width) + 1, Guard);
        CombineMonitorRow(plan, row, a.data(), with_b ? b.data() : nullptr, out.data(), path);
        EXPECT_EQ(out.back(), Guard);
        out.pop_back();
        ASSERT_EQ(out, expected);
      }
    }
}

// The whole drawing: for a table of sizes (tiny, odd, the common ones,
// tall and wide), with and without the border, over random pictures and
// palettes with writes during the refresh, every path draws the portable
// reference's bytes and nothing outside the output.
TEST(DrawMonitorRefresh, EveryPathDrawsThePortableBytes) {
  struct Size {
    int Width, Height;
  };
  const Size sizes[] = {{1, 1},       {3, 2},       {17, 9},      {321, 241},   {333, 250},
                        {637, 479},   {640, 480},   {959, 721},   {1280, 720},  {1366, 768},
                        {1920, 1080}, {1600, 1244}, {2560, 1440}, {3840, 2160}, {400, 1700},
                        {3000, 500},  {0, 5}};
  std::set<MonitorPreset> presets;
  for (int seed = 0; seed < 2; ++seed) {
    Refresh r = Random(100 + seed);
    if (seed == 1) WriteDuringTheRefresh(r, 7);
    for (const Size s : sizes)
      for (const bool border : {true, false}) {
        const MonitorPlan plan = PlanMonitor(s.Width, s.Height, border);
        if (plan.RasterHeight > 0) presets.insert(plan.Preset);
        Output portable(s.Width, s.Height);
        const std::vector<OutputRows> drawn = Draw(plan, r, portable, MonitorPath::Portable);
        ASSERT_TRUE(portable.GuardsIntact());
        // Drawn afresh, the whole output is reported, as one run.
        if (s.Width > 0 && s.Height > 0) {
          ASSERT_EQ(drawn.size(), 1u);
          EXPECT_EQ(drawn[0].First, 0);
          EXPECT_EQ(drawn[0].Count, s.Height);
        }
        for (const MonitorPath path : AvailablePaths()) {
          SCOPED_TRACE(testing::Message() << s.Width << "x" << s.Height << " border " << border
                                          << " seed " << seed << " " << PathName(path));
          Output other(s.Width, s.Height);
          Draw(plan, r, other, path);
          ASSERT_TRUE(other.GuardsIntact());
          ASSERT_TRUE(other.Words == portable.Words);
        }
      }
  }
  EXPECT_EQ(presets, (std::set<MonitorPreset>{MonitorPreset::Lines, MonitorPreset::LightGap,
                                              MonitorPreset::Soft}));
}

// The planned rows and grille replaced by random ones (coefficients up to
// 256, zeros often, grille factors up to the largest, often the largest),
// the rows keeping the plan's structure: the vectors take output rows that
// show the same two rows together, and each way of doing so meets these.
TEST(DrawMonitorRefresh, EveryPathDrawsThePortableBytesForAnyCoefficients) {
  std::mt19937 random(23);
  const auto coefficient = [&] {
    const uint32_t pick = random() % 5;
    return static_cast<uint16_t>(pick == 0 ? 0 : pick == 1 ? 256 : random() % 257);
  };
  for (const auto& [w, h] : {std::pair{333, 250}, {1283, 721}, {2560, 1440}})
    for (const bool border : {true, false})
      for (const bool extreme_factors : {false, true}) {
        MonitorPlan plan = PlanMonitor(w, h, border);
        for (MonitorRow& row : plan.Rows) {
          row.K1a = coefficient(), row.K2a = random() % 2 ? coefficient() : 0;
          if (row.B != NoComposedRow) row.K1b = coefficient(), row.K2b = coefficient();
        }
        for (uint16_t& m : plan.Mask) m = GrilleFactor(random, extreme_factors);
        const Refresh r = Random(41);
        Output portable(w, h);
        Draw(plan, r, portable, MonitorPath::Portable);
        for (const MonitorPath path : AvailablePaths()) {
          SCOPED_TRACE(testing::Message()
                       << w << "x" << h << " border " << border << " " << PathName(path)
                       << (extreme_factors ? " extreme factors" : ""));
          Output other(w, h);
          Draw(plan, r, other, path);
          ASSERT_TRUE(other.GuardsIntact());
          ASSERT_TRUE(other.Words == portable.Words);
        }
      }
}

// ---- What is drawn again -------------------------------------------------

// A run of refreshes into one output: after each the output is a fresh
// drawing of it; a refresh that changes nothing draws nothing; a changed
// row draws exactly the output rows that show it; a palette write draws
// every row of the raster again.
TEST(DrawMonitorRefresh, DrawsAgainExactlyWhatChanged) {
  for (const auto& [w, h] : {std::pair{640, 480}, {1920, 1080}, {2560, 1440}, {333, 250}})
    for (const bool border : {true, false})
      for (const MonitorPath path : AvailablePaths()) {
        const MonitorPlan plan = PlanMonitor(w, h, border);
        std::set<int> raster;
        for (int y = 0; y < plan.RasterHeight; ++y)
          if (plan.Rows[static_cast<size_t>(y)].A != NoComposedRow) raster.insert(plan.Y + y);
        Refresh r = Random(31);
        Output out(w, h);
        ShownPicture shown;
        MonitorRows rows;
        struct Step {
          std::string What;
          std::function<void(Refresh&)> Change;
          std::set<int> Redrawn;
        };
        const std::vector<Step> steps = {
            {"first", [](Refresh&) {}, {}},
            {"the same again", [](Refresh&) {}, {}},
            {"row 0", [](Refresh& c) { c.Screen[5] ^= 0x11; }, RowsShowing(plan, 1)},
            {"row 137", [](Refresh& c) { c.Screen[137 * ScreenWidth + 300] ^= 0x11; },
             RowsShowing(plan, 138)},
            {"row 199", [](Refresh& c) { c.Screen[ScreenPixels - 1] ^= 1; },
             RowsShowing(plan, 200)},
            {"the same again", [](Refresh&) {}, {}},
            {"a write of entry 0", [](Refresh& c) { RecordPaletteWrite(c.Beam, 150, 0, 0x405060); },
             raster},
            {"settled", [](Refresh& c) { SettleBeamPalette(c.Beam); }, raster},
            {"the same again", [](Refresh&) {}, {}},
            {"a write of entry 200", [](Refresh& c) { RecordPaletteWrite(c.Beam, 3, 200, 0x1); },
             raster},
        };
        for (size_t i = 0; i < steps.size(); ++i) {
          const Step& step = steps[i];
          SCOPED_TRACE(testing::Message() << w << "x" << h << " border " << border << " "
                                          << PathName(path) << ": " << step.What);
          step.Change(r);
          std::vector<OutputRows> changed;
          DrawMonitorRefresh(plan, r.Beam, r.Screen.data(), out.Pixels(), out.Pitch, shown, rows,
                             changed, path);
          Output fresh(w, h);
          Draw(plan, r, fresh, path);
          ASSERT_TRUE(out.Words == fresh.Words);
          std::set<int> expected = step.Redrawn;
          if (i == 0)
            for (int y = 0; y < h; ++y) expected.insert(y);
          EXPECT_EQ(Reported(changed), expected);
          // Runs top to bottom, apart from each other.
          for (size_t c = 1; c < changed.size(); ++c)
            EXPECT_GT(changed[c].First, changed[c - 1].First + changed[c - 1].Count);
        }
      }
}

// ---- What the picture shows ----------------------------------------------

// A white picture on a white border: outside the raster all is black, and
// inside it every column has light.
TEST(DrawMonitorRefresh, BlackOutsideTheRaster) {
  for (const auto& [w, h] : {std::pair{1920, 1080}, {1000, 1000}, {2560, 1440}, {333, 250}})
    for (const bool border : {true, false}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " border " << border);
      const MonitorPlan plan = PlanMonitor(w, h, border);
      Output out(w, h);
      Draw(plan, Flat(0xFFFFFF, 0xFFFFFF), out, FastestMonitorPath());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool inside = x >= plan.X && x < plan.X + plan.RasterWidth && y >= plan.Y &&
                              y < plan.Y + plan.RasterHeight;
          if (!inside) {
            ASSERT_EQ(out.At(x, y), 0u) << x << "," << y;
          }
        }
      const int middle = plan.Y + plan.RasterHeight / 2;
      uint32_t dark_columns = 0;
      for (int x = plan.X; x < plan.X + plan.RasterWidth; ++x) {
        uint32_t light = 0;
        for (int y = middle - 8; y < middle + 8; ++y) light += Byte(out.At(x, y), 0);
        dark_columns += light == 0;
      }
      EXPECT_EQ(dark_columns, 0u);
    }
}

// The border is entry 0 as the beam passes: red as the refresh begins,
// written green as the beam begins row 100 (line 200). Above that line the
// border (the top, and beside the rows) is red and has no green; from it
// down (beside the rows, and the bottom) green with no red. The picture
// is blue, which the border's red and green never come from.
TEST(DrawMonitorRefresh, TheBorderShowsEntry0LineByLine) {
  constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;
  constexpr int WrittenRow = 100;  // composed row 101
  for (const auto& [w, h] : {std::pair{960, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}})
    for (const MonitorPath path : AvailablePaths()) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " " << PathName(path));
      const MonitorPlan plan = PlanMonitor(w, h, true);
      Refresh r = Flat(Blue, Red);
      RecordPaletteWrite(r.Beam, 2 * WrittenRow, 0, Green);
      Output out(w, h);
      Draw(plan, r, out, path);
      const int left = plan.X + (plan.PictureX - plan.X) / 2;  // the middle of the left border
      const int right = plan.PictureX + plan.PictureWidth +
                        (plan.X + plan.RasterWidth - plan.PictureX - plan.PictureWidth) / 2;
      const int middle = plan.X + plan.RasterWidth / 2;
      // The light of each composed row's border, red and green, summed
      // over the rows that show it and the border's stripes.
      std::vector<uint32_t> red(ComposedRows), green(ComposedRows);
      for (int y = 0; y < plan.RasterHeight; ++y) {
        const MonitorRow& row = plan.Rows[static_cast<size_t>(y)];
        if (row.A == NoComposedRow) continue;
        const bool top_or_bottom = row.A == ComposedTop || row.A == ComposedBottom;
        for (const int x0 : top_or_bottom ? std::vector<int>{left, middle, right}
                                          : std::vector<int>{left, right}) {
          for (int x = x0 - 1; x <= x0 + 1; ++x) {  // a red, a green and a blue stripe
            const uint32_t word = out.At(x, plan.Y + y);
            const bool above =
                row.A <= WrittenRow && (row.B == NoComposedRow || row.B <= WrittenRow);
            const bool below = row.A > WrittenRow;
            if (above) {
              ASSERT_EQ(Byte(word, 1), 0u) << x << "," << plan.Y + y;
            }
            if (below) {
              ASSERT_EQ(Byte(word, 2), 0u) << x << "," << plan.Y + y;
            }
            if (!above && !below) continue;
            for (const int shown : {row.A, row.B})
              if (shown != NoComposedRow) {
                red[static_cast<size_t>(shown)] += Byte(word, 2);
                green[static_cast<size_t>(shown)] += Byte(word, 1);
              }
          }
        }
      }
      for (int c = 0; c < ComposedRows; ++c) {
        if (RowsShowing(plan, c).empty()) continue;
        if (c <= WrittenRow) {
          EXPECT_GT(red[static_cast<size_t>(c)], 0u) << "composed row " << c;
        } else {
          EXPECT_GT(green[static_cast<size_t>(c)], 0u) << "composed row " << c;
        }
      }
    }
}

// The scanned lines: a flat picture's rows' brightness, summed across the
// picture, peaks once for each beam down the picture (each of the 400
// lines with Lines, each row's pair with LightGap), at the beam's centre,
// and dips between beams (a light gap with LightGap); Soft has no lines,
// all its rows alike.
TEST(DrawMonitorRefresh, AFlatPictureShowsTheScannedLines) {
  struct Case {
    int Width, Height;
    bool Border;
    MonitorPreset Preset;
    int Beams;
  };
  const Case cases[] = {{2560, 1440, true, MonitorPreset::Lines, 400},
                        {3840, 2160, true, MonitorPreset::Lines, 400},
                        {2560, 1600, false, MonitorPreset::Lines, 400},
                        {1920, 1080, true, MonitorPreset::LightGap, 200},
                        {1280, 720, true, MonitorPreset::LightGap, 200},
                        {640, 480, true, MonitorPreset::Soft, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " border " << c.Border);
    const MonitorPlan plan = PlanMonitor(c.Width, c.Height, c.Border);
    ASSERT_EQ(plan.Preset, c.Preset);
    Output out(c.Width, c.Height);
    Draw(plan, Flat(0xA0A0A0, 0), out, FastestMonitorPath());
    // The picture's rows, away from its top and bottom edges.
    const int lines = c.Border ? MonitorLines : 400;
    const double rows_per_line = static_cast<double>(plan.RasterHeight) / lines;
    const int top = plan.PictureY + 1, bottom = plan.PictureY + plan.PictureHeight - 1;
    std::vector<uint32_t> light(static_cast<size_t>(c.Height));
    for (int y = top; y < bottom; ++y)
      for (int x = plan.PictureX; x < plan.PictureX + plan.PictureWidth; ++x)
        for (int byte = 0; byte < 3; ++byte)
          light[static_cast<size_t>(y)] += Byte(out.At(x, y), byte);
    std::vector<double> peaks;  // where, in lines from the picture's top
    uint32_t brightest = 0, darkest = ~0u;
    for (int y = top + 1; y < bottom - 1; ++y) {
      const uint32_t l = light[static_cast<size_t>(y)];
      brightest = std::max(brightest, l), darkest = std::min(darkest, l);
      if (l > light[static_cast<size_t>(y - 1)] && l >= light[static_cast<size_t>(y + 1)])
        peaks.push_back((y + 0.5 - plan.PictureY) / rows_per_line);
    }
    if (c.Beams == 0) {
      // Only the coefficients' rounding between rows, well under a level.
      EXPECT_LT(brightest - darkest, brightest / 100);
      continue;
    }
    // Every beam but those cut by the edges peaks once, at its centre
    // (within an output row); and the gaps are darker, plainly so between
    // lines.
    const int per_beam = 400 / c.Beams;
    EXPECT_GE(static_cast<int>(peaks.size()), c.Beams - 2);
    EXPECT_LE(static_cast<int>(peaks.size()), c.Beams);
    for (const double at : peaks) {
      const double centre = per_beam * (static_cast<int>(at / per_beam) + 0.5);
      EXPECT_LT(std::abs(at - centre), 1 / rows_per_line + 0.01) << "a peak at line " << at;
    }
    if (c.Preset == MonitorPreset::Lines) {
      EXPECT_LT(darkest * 10, brightest * 9);
    } else {
      EXPECT_LT(darkest * 100, brightest * 99);
    }
  }
}

}  // namespace
