// Where the picture goes in the window and how it is scaled there.
#include "host/picture/picture_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "baseline_presenting.h"
#include "host/pc/beam_palette.h"
#include "platform.h"

namespace {

struct Placement {
  int OutputWidth, OutputHeight;
  int X, Y, Width, Height;
  int FactorX, FactorY;
};

void ExpectPlaced(const PictureLayout& p, const Placement& c) {
  EXPECT_EQ(p.X, c.X);
  EXPECT_EQ(p.Y, c.Y);
  EXPECT_EQ(p.Width, c.Width);
  EXPECT_EQ(p.Height, c.Height);
  EXPECT_EQ(p.FactorX, c.FactorX);
  EXPECT_EQ(p.FactorY, c.FactorY);
}

// Worked by hand: the largest 4:3 rectangle, centred, and the smallest whole
// factors whose enlargement covers it.
TEST(PictureLayout, LargestCentredFourByThreeAndCoveringFactors) {
  const Placement cases[] = {
      {960, 720, 0, 0, 960, 720, 3, 4},         // the default window: 3 x 3.6
      {1280, 1024, 0, 32, 1280, 960, 4, 5},     // taller: bars above and below
      {1920, 1080, 240, 0, 1440, 1080, 5, 6},   // wider: bars left and right
      {2880, 1800, 240, 0, 2400, 1800, 8, 9},   // a HiDPI laptop's real pixels
      {3840, 2160, 480, 0, 2880, 2160, 9, 11},  // 4K
      {1600, 1200, 0, 0, 1600, 1200, 5, 6},     // an exact multiple
      {320, 200, 26, 0, 267, 200, 1, 1},        // 266.67 rounds to 267
      {100, 100, 0, 12, 100, 75, 1, 1},         // tiny: shrinks from 320 x 200
      {3, 2, 0, 0, 3, 2, 1, 1},
      {0, 0, 0, 0, 0, 0, 1, 1},
  };
  for (const Placement& c : cases) {
    const PictureLayout p = LayOutPicture(c.OutputWidth, c.OutputHeight);
    SCOPED_TRACE(testing::Message() << c.OutputWidth << "x" << c.OutputHeight);
    ExpectPlaced(p, c);
    EXPECT_EQ(p.Exact(), c.Width == 320 * c.FactorX && c.Height == 200 * c.FactorY);
  }
}

TEST(PictureLayout, ARendererLimitCapsTheFactors) {
  const PictureLayout p = LayOutPicture(7680, 4320, 4096, 4096);
  EXPECT_EQ(p.Width, 5760);
  EXPECT_EQ(p.FactorX, 12);  // 320 * 12 = 3840 fits 4096, 320 * 13 does not
  EXPECT_EQ(p.FactorY, 20);  // 200 * 20 = 4000
  EXPECT_EQ(LayOutPicture(960, 720, 100, 100).FactorX, 1);
}

// The heart of sharp scaling: along an axis, at most one output pixel
// blends two source pixels at each edge between them, the taps only move
// forward, and no source pixel is lost.
TEST(AxisTaps, AtMostOneBlendedPixelAtEachSourceEdge) {
  struct Axis {
    int Source, Output;
  };
  for (const Axis a : {Axis{320, 960},
                       {200, 720},
                       {320, 1440},
                       {200, 1080},
                       {320, 1000},
                       {200, 333},
                       {200, 1199},
                       {320, 321}}) {
    const int factor = (a.Output + a.Source - 1) / a.Source;
    const std::vector<AxisTap> taps = AxisTaps(a.Source, factor, a.Output);
    SCOPED_TRACE(testing::Message() << a.Source << " -> " << a.Output);
    ASSERT_EQ(taps.size(), static_cast<size_t>(a.Output));
    std::set<int> edges, pure;
    for (size_t i = 0; i < taps.size(); ++i) {
      const AxisTap& t = taps[i];
      ASSERT_LT(t.Second, a.Source);
      ASSERT_LT(t.Weight, 256);
      if (i > 0) {
        ASSERT_GE(t.First, taps[i - 1].First);
      }
      if (t.Weight == 0) {
        ASSERT_EQ(t.First, t.Second);
        pure.insert(t.First);
      } else {
        ASSERT_EQ(t.Second, t.First + 1);
        ASSERT_TRUE(edges.insert(t.First).second) << "two blends at edge " << t.First;
      }
    }
    EXPECT_EQ(taps.front().First, 0);
    EXPECT_EQ(taps.back().Second, a.Source - 1);
    if (a.Output >= 3 * a.Source) {
      EXPECT_EQ(pure.size(), static_cast<size_t>(a.Source));
    }
  }
}

TEST(AxisTaps, AnExactMultipleIsNearestNeighbour) {
  const std::vector<AxisTap> taps = AxisTaps(200, 6, 1200);
  for (int i = 0; i < 1200; ++i) {
    EXPECT_EQ(taps[static_cast<size_t>(i)].First, i / 6);
    EXPECT_EQ(taps[static_cast<size_t>(i)].Weight, 0);
  }
}

// Worked by hand: the other fits. Square pixels take the largest 8:5
// rectangle; the integer fit takes whole factors, at 4:3 the tallest whose
// pixel shape is nearest 6:5, square the largest equal pair; nearest keeps
// the sharp rectangle with factors of 1.
TEST(PictureLayout, TheOtherFits) {
  struct Case {
    PictureFit Fit;
    Placement Placed;
  };
  constexpr PictureFit SharpSquare{Scaling::Sharp, PixelAspect::Square};
  constexpr PictureFit Integer{Scaling::Integer, PixelAspect::FourThree};
  constexpr PictureFit IntegerSquare{Scaling::Integer, PixelAspect::Square};
  constexpr PictureFit Nearest{Scaling::Nearest, PixelAspect::FourThree};
  const Case cases[] = {
      {SharpSquare, {960, 720, 0, 60, 960, 600, 3, 3}},
      {SharpSquare, {1920, 1080, 96, 0, 1728, 1080, 6, 6}},  // 1080 * 8 / 5
      {SharpSquare, {1000, 1000, 0, 187, 1000, 625, 4, 4}},
      {Integer, {1600, 1200, 0, 0, 1600, 1200, 5, 6}},     // exact 4:3
      {Integer, {1920, 1080, 320, 40, 1280, 1000, 4, 5}},  // 5/4 is nearest 6/5
      {Integer, {960, 720, 0, 60, 960, 600, 3, 3}},      // 3/3 and 3/2 tie on |5n - 6m|; 3/3 nearer
      {Integer, {1000, 1000, 20, 100, 960, 800, 3, 4}},  // 4 x 5 is too wide for 1000
      {Integer, {3840, 2160, 640, 80, 2560, 2000, 8, 10}},  // 10/8 against 10/9: 8
      {Integer, {320, 240, 0, 20, 320, 200, 1, 1}},
      {IntegerSquare, {1920, 1080, 160, 40, 1600, 1000, 5, 5}},  // 6 fits across, not down
      {IntegerSquare, {960, 720, 0, 60, 960, 600, 3, 3}},
      {Nearest, {1920, 1080, 240, 0, 1440, 1080, 1, 1}},
      {Integer, {300, 300, 0, 37, 300, 225, 1, 1}},  // too small for 1 x 1: fitted as nearest
  };
  for (const Case& c : cases) {
    const Placement& placed = c.Placed;
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.Fit.Scale) << "/" << static_cast<int>(c.Fit.Aspect) << " "
                 << placed.OutputWidth << "x" << placed.OutputHeight);
    ExpectPlaced(LayOutPicture(placed.OutputWidth, placed.OutputHeight, c.Fit), placed);
  }
}

TEST(NearestTaps, EachOutputPixelShowsTheSourcePixelUnderItsCentre) {
  for (const int output : {1, 7, 199, 200, 333, 1080}) {
    const std::vector<AxisTap> taps = NearestTaps(200, output);
    ASSERT_EQ(taps.size(), static_cast<size_t>(output));
    for (int i = 0; i < output; ++i) {
      const AxisTap t = taps[static_cast<size_t>(i)];
      // The centre (i + 0.5) * 200 / output lies in source pixel First.
      EXPECT_LE(t.First * 2 * output, (2 * i + 1) * 200) << output << " " << i;
      EXPECT_GT((t.First + 1) * 2 * output, (2 * i + 1) * 200) << output << " " << i;
      EXPECT_EQ(t.Second, t.First);
      EXPECT_EQ(t.Weight, 0);
    }
  }
}

// ---- The whole output ----------------------------------------------------

constexpr uint32_t Guard = 0xDEADBEEF;

// An output with a guard row above and below and guard words at the right.
struct Output {
  int Width, Height;
  size_t Pitch;
  std::vector<uint32_t> Words;
  Output(int width, int height)
      : Width(width),
        Height(height),
        Pitch(static_cast<size_t>(std::max(width, 0)) + 5),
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

// One refresh as the window draws it: the screen's bytes and the palettes.
struct Refresh {
  std::vector<uint8_t> Screen = std::vector<uint8_t>(ScreenPixels);
  BeamPalette Beam;
};

// A whole refresh drawn afresh the new way.
std::vector<OutputRows> Draw(const Refresh& r, Output& out, PictureFit fit = {},
                             DrawingPath path = DrawingPath::Portable) {
  const OutputPlan plan = PlanOutput(out.Width, out.Height, fit);
  ShownPicture shown;
  DrawingRows rows;
  std::vector<OutputRows> changed;
  DrawRefresh(plan, r.Beam, r.Screen.data(), out.Pixels(), out.Pitch, shown, rows, changed, path);
  return changed;
}

// Every palette entry a different colour; bytes that vary along both axes.
Refresh Varied(uint32_t seed) {
  Refresh r;
  std::mt19937 random(seed);
  for (uint32_t& c : r.Beam.AtStart) c = random() & 0xFFFFFF;
  for (size_t i = 0; i < r.Screen.size(); ++i)
    r.Screen[i] = static_cast<uint8_t>((i * 2654435761u >> 13) + (random() & 3));
  return r;
}

// Entry 0 (the border) and a few others rewritten during the refresh, as
// the timing colours and a fade do, some at lines where a row's second
// scan falls, some below the picture.
void WriteDuringTheRefresh(Refresh& r) {
  for (int line : {0, 1, 41, 57, 130, 199, 200, 257, 398, 399, 400, 420})
    RecordPaletteWrite(r.Beam, line, 0, 0x010101u * static_cast<uint32_t>(line % 256));
  for (int line = 10; line < 449; line += 37)
    RecordPaletteWrite(r.Beam, line, static_cast<uint8_t>(line), 0xFFFFFFu - line);
}

std::vector<DrawingPath> AvailablePaths() {
  std::vector<DrawingPath> paths;
  for (DrawingPath p : {DrawingPath::Portable, DrawingPath::Avx2})
    if (PathAvailable(p)) paths.push_back(p);
  return paths;
}

// The heart of it: drawn straight from the bytes, each path gives exactly
// what composing the picture and then scaling it gave, for a table of
// window sizes, palettes and beam-timed writes.
TEST(DrawRefresh, EveryPathDrawsWhatComposingAndScalingDrew) {
  struct Size {
    int Width, Height;
  };
  const Size sizes[] = {{960, 720},   {1920, 1080}, {1440, 1080}, {1280, 1024}, {1366, 768},
                        {2560, 1440}, {1600, 1200}, {1000, 750},  {700, 500},   {321, 241},
                        {320, 200},   {3, 2},       {1, 1},       {0, 5},       {3840, 2160}};
  for (const bool writes : {false, true}) {
    Refresh r = Varied(writes ? 7 : 3);
    if (writes) WriteDuringTheRefresh(r);
    for (const Size s : sizes) {
      Output old(s.Width, s.Height);
      BaselinePresenter baseline{PlanSharpScaler(LayOutPicture(s.Width, s.Height))};
      BaselinePresent(baseline, r.Beam, r.Screen.data(), old.Pixels(), old.Pitch, s.Width,
                      s.Height);
      for (const DrawingPath path : AvailablePaths()) {
        SCOPED_TRACE(testing::Message() << s.Width << "x" << s.Height << " path "
                                        << static_cast<int>(path) << (writes ? " writes" : ""));
        Output now(s.Width, s.Height);
        const std::vector<OutputRows> changed = Draw(r, now, {}, path);
        ASSERT_TRUE(now.GuardsIntact());
        ASSERT_TRUE(now.Words == old.Words);
        // Drawn afresh, everything is reported drawn, as one rectangle.
        if (s.Width > 0 && s.Height > 0) {
          ASSERT_EQ(changed.size(), 1u);
          EXPECT_EQ(changed[0].First, 0);
          EXPECT_EQ(changed[0].Count, s.Height);
        }
      }
    }
  }
}

// The other fits have no older way to hold them against: the vector path
// is held against the portable one.
TEST(DrawRefresh, EveryPathDrawsTheSameForEveryFit) {
  Refresh r = Varied(11);
  WriteDuringTheRefresh(r);
  for (const Scaling scale : {Scaling::Sharp, Scaling::Integer, Scaling::Nearest})
    for (const PixelAspect aspect : {PixelAspect::FourThree, PixelAspect::Square})
      for (const auto& [w, h] : {std::pair{960, 720}, {1920, 1080}, {1000, 1000}, {333, 250}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(scale) << "/"
                                        << static_cast<int>(aspect) << " " << w << "x" << h);
        Output portable(w, h);
        Draw(r, portable, {scale, aspect}, DrawingPath::Portable);
        ASSERT_TRUE(portable.GuardsIntact());
        for (const DrawingPath path : AvailablePaths()) {
          Output other(w, h);
          Draw(r, other, {scale, aspect}, path);
          ASSERT_TRUE(other.Words == portable.Words) << static_cast<int>(path);
        }
      }
}

// At 5 x 6 each source pixel is a 5 x 6 block; the bars beside a row take
// that row's border colour, above and below their own. The integer and
// nearest fits draw blocks too, of their own sizes.
TEST(DrawRefresh, WholeMultiplesAreBlocksWithBordersAround) {
  Refresh r = Varied(5);
  constexpr uint32_t Top = 0x0000AA, Bottom = 0x00AA00;
  r.Beam.AtStart[0] = Top;
  for (int y = 0; y < ScreenHeight; ++y)
    RecordPaletteWrite(r.Beam, 2 * y, 0, 0x110000u * static_cast<uint32_t>(y % 15) + 0x77);
  RecordPaletteWrite(r.Beam, PictureLines, 0, Bottom);
  const auto colour_at = [&](int x, int y) {
    uint32_t c = r.Beam.AtStart[r.Screen[static_cast<size_t>(y) * ScreenWidth + x]];
    for (const PaletteWrite& w : r.Beam.Writes)
      if (w.Line <= 2 * y && w.Index == r.Screen[static_cast<size_t>(y) * ScreenWidth + x])
        c = w.Colour;
    return c;
  };
  const auto border_at = [](int y) { return 0x110000u * static_cast<uint32_t>(y % 15) + 0x77; };
  struct Case {
    PictureFit Fit;
    int Width, Height, X, Y, BlockWidth, BlockHeight;
  };
  for (const Case c : {Case{{}, 1800, 1200, 100, 0, 5, 6},
                       {{}, 1600, 1300, 0, 50, 5, 6},
                       {{Scaling::Integer, PixelAspect::FourThree}, 1920, 1080, 320, 40, 4, 5},
                       {{Scaling::Integer, PixelAspect::Square}, 1000, 700, 20, 50, 3, 3},
                       {{Scaling::Nearest, PixelAspect::Square}, 960, 600, 0, 0, 3, 3}}) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height);
    Output o(c.Width, c.Height);
    Draw(r, o, c.Fit, FastestPath());
    ASSERT_TRUE(o.GuardsIntact());
    const int width = ScreenWidth * c.BlockWidth, height = ScreenHeight * c.BlockHeight;
    for (int y = 0; y < c.Height; ++y) {
      const int row = y - c.Y;
      for (int x = 0; x < c.Width; ++x) {
        const int column = x - c.X;
        uint32_t expected;
        if (row < 0)
          expected = Top;
        else if (row >= height)
          expected = Bottom;
        else if (column < 0 || column >= width)
          expected = border_at(row / c.BlockHeight);
        else
          expected = colour_at(column / c.BlockWidth, row / c.BlockHeight);
        ASSERT_EQ(o.At(x, y), expected) << " at " << x << "," << y;
      }
    }
  }
}

// Stripes one source pixel wide, across and then down, at sizes that are
// not multiples: every output pixel is one of the two colours exactly or a
// blend lying between them, and at most one output line blends across each
// edge between source pixels (319 between columns, 199 between rows). The
// nearest fit never blends.
TEST(DrawRefresh, SharpScalingStaysCrispAndNearestNeverBlends) {
  constexpr uint32_t Dark = 0x102030, Light = 0xF0E0D0;
  for (const bool down : {false, true}) {
    Refresh r;
    r.Beam.AtStart.fill(Dark);
    r.Beam.AtStart[1] = Light;
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        r.Screen[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)] =
            static_cast<uint8_t>((down ? y : x) % 2);
    const int edges = (down ? ScreenHeight : ScreenWidth) - 1;
    for (const auto& [w, h] :
         {std::pair{960, 720}, {1366, 768}, {1000, 750}, {2560, 1440}, {700, 500}}) {
      for (const Scaling scale : {Scaling::Sharp, Scaling::Nearest}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << (down ? " rows" : " columns")
                                        << (scale == Scaling::Sharp ? " sharp" : " nearest"));
        Output o(w, h);
        Draw(r, o, {scale, PixelAspect::FourThree}, FastestPath());
        ASSERT_TRUE(o.GuardsIntact());
        const PictureLayout p = LayOutPicture(w, h);
        std::set<int> blended;  // output columns, or rows, with a blend
        for (int y = 0; y < p.Height; ++y)
          for (int x = 0; x < p.Width; ++x) {
            const uint32_t c = o.At(p.X + x, p.Y + y);
            if (c == Dark || c == Light) continue;
            for (int shift : {0, 8, 16}) {
              const uint32_t v = c >> shift & 0xFF;
              ASSERT_GE(v, std::min(Dark >> shift & 0xFF, Light >> shift & 0xFF));
              ASSERT_LE(v, std::max(Dark >> shift & 0xFF, Light >> shift & 0xFF));
            }
            blended.insert(down ? y : x);
          }
        if (scale == Scaling::Nearest) {
          EXPECT_TRUE(blended.empty());
          continue;
        }
        EXPECT_LE(static_cast<int>(blended.size()), edges);
        // Filtered, not merely sampled; but a whole multiple along the axis
        // needs no filter at all.
        const bool multiple = down ? p.Height % ScreenHeight == 0 : p.Width % ScreenWidth == 0;
        EXPECT_EQ(blended.empty(), multiple);
      }
    }
  }
}

// ---- Drawing only what changed -------------------------------------------

// A run of refreshes drawn into one output, each time only what changed:
// after each, the output is exactly a fresh drawing of that refresh, every
// pixel that differs from before lies in the rows reported, and a refresh
// that changed nothing reports nothing.
TEST(DrawRefresh, RedrawingOnlyWhatChangedGivesAFreshDrawing) {
  struct Step {
    std::string What;
    void (*Change)(Refresh&);
    bool NothingChanged;
    bool OneRow = false;  // the change is to one source row
  };
  const Step steps[] = {
      {"first", [](Refresh&) {}, false},
      {"the same again", [](Refresh&) {}, true},
      {"one pixel", [](Refresh& r) { r.Screen[150 * ScreenWidth + 17] ^= 0x55; }, false, true},
      {"the last row", [](Refresh& r) { r.Screen[ScreenPixels - 1] ^= 1; }, false, true},
      {"the first row", [](Refresh& r) { r.Screen[3] ^= 1; }, false, true},
      {"the same again", [](Refresh&) {}, true},
      {"a write", [](Refresh& r) { RecordPaletteWrite(r.Beam, 120, 0, 0x123456); }, false},
      {"settled", [](Refresh& r) { SettleBeamPalette(r.Beam); }, false},
      {"the same again", [](Refresh&) {}, true},
      {"a colour changed between refreshes", [](Refresh& r) { r.Beam.AtStart[9] ^= 0xFF; }, false},
      {"rows 84..99",
       [](Refresh& r) {
         for (int i = 84 * ScreenWidth; i < 100 * ScreenWidth; ++i) r.Screen[i] += 3;
       },
       false},
  };
  for (const auto& [w, h] : {std::pair{960, 720}, {1920, 1080}, {1000, 750}, {333, 250}})
    for (const DrawingPath path : AvailablePaths()) {
      Refresh r = Varied(13);
      const OutputPlan plan = PlanOutput(w, h);
      Output out(w, h);
      ShownPicture shown;
      DrawingRows rows;
      for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << w << "x" << h << " path " << static_cast<int>(path) << ": " << step.What);
        step.Change(r);
        const std::vector<uint32_t> before = out.Words;
        std::vector<OutputRows> changed;
        DrawRefresh(plan, r.Beam, r.Screen.data(), out.Pixels(), out.Pitch, shown, rows, changed,
                    path);
        Output fresh(w, h);
        Draw(r, fresh, {}, path);
        ASSERT_TRUE(out.Words == fresh.Words);
        EXPECT_EQ(changed.empty(), step.NothingChanged);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const size_t i = (static_cast<size_t>(y) + 1) * out.Pitch + static_cast<size_t>(x);
            if (before[i] == out.Words[i]) continue;
            const bool reported = std::any_of(changed.begin(), changed.end(), [&](auto c) {
              return y >= c.First && y < c.First + c.Count;
            });
            ASSERT_TRUE(reported) << x << "," << y;
          }
        // Top to bottom, inside the output, apart; and no more than the
        // change needs.
        int rows_sent = 0;
        for (size_t i = 0; i < changed.size(); ++i) {
          EXPECT_GT(changed[i].Count, 0);
          EXPECT_LE(changed[i].First + changed[i].Count, h);
          if (i > 0) {
            EXPECT_GT(changed[i].First, changed[i - 1].First + changed[i - 1].Count);
          }
          rows_sent += changed[i].Count;
        }
        if (step.OneRow) {
          // The output rows that show the source row, and the blends with
          // its neighbours.
          EXPECT_LE(rows_sent, 2 + (h + ScreenHeight - 1) / ScreenHeight);
        }
      }
    }
}

// An output whose memory is not as last drawn (a new surface) is drawn
// whole once it is forgotten.
TEST(DrawRefresh, AForgottenOutputIsDrawnWhole) {
  const Refresh r = Varied(17);
  const OutputPlan plan = PlanOutput(640, 480);
  Output out(640, 480);
  ShownPicture shown;
  DrawingRows rows;
  std::vector<OutputRows> changed;
  DrawRefresh(plan, r.Beam, r.Screen.data(), out.Pixels(), out.Pitch, shown, rows, changed);
  for (int y = 0; y < 480; ++y)
    std::fill_n(out.Pixels() + static_cast<size_t>(y) * out.Pitch, 640, 0u);
  shown.Valid = false;
  changed.clear();
  DrawRefresh(plan, r.Beam, r.Screen.data(), out.Pixels(), out.Pitch, shown, rows, changed);
  Output fresh(640, 480);
  Draw(r, fresh);
  EXPECT_TRUE(out.Words == fresh.Words);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].Count, 480);
}

// The two rows kept scaled across: a row asked for again is not scaled
// again, and a new one replaces the one not used last.
TEST(ScaledAcross, KeepsTwoRowsAndReplacesTheOneNotUsedLast) {
  ScaledAcross across;
  constexpr size_t Words = 5;
  ForgetScaledAcross(across, Words);
  std::vector<int> scaled;  // the rows scaled, in order
  const auto scale = [&scaled](int y, uint32_t* out) {
    scaled.push_back(y);
    std::fill_n(out, Words, static_cast<uint32_t>(1000 + y));
  };
  const auto ask = [&](int y) {
    const uint32_t* row = ScaledAcrossRow(across, y, scale);
    for (size_t x = 0; x < Words; ++x) EXPECT_EQ(row[x], static_cast<uint32_t>(1000 + y)) << y;
  };
  // Down the picture, an output row repeating or blending two rows.
  for (const int y : {0, 0, 1, 0, 1, 1, 2, 1, 2, 3}) ask(y);
  EXPECT_EQ(scaled, (std::vector<int>{0, 1, 2, 3}));
  // 3 replaced 1, the one not used last; 2 is still kept.
  ask(2);
  ask(1);
  EXPECT_EQ(scaled, (std::vector<int>{0, 1, 2, 3, 1}));
  // 1 replaced 3: 2 and 1 are kept, until they are forgotten.
  ask(2);
  EXPECT_EQ(scaled.size(), 5u);
  ForgetScaledAcross(across, Words);
  ask(2);
  EXPECT_EQ(scaled, (std::vector<int>{0, 1, 2, 3, 1, 2}));
}

}  // namespace
