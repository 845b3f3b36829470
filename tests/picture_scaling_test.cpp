// Where the picture goes in the window and how it is scaled there.
#include "host/common/picture_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "vga/platform.h"

namespace {

struct Placement {
  int OutputWidth, OutputHeight;
  int X, Y, Width, Height;
  int FactorX, FactorY;
};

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
    EXPECT_EQ(p.X, c.X);
    EXPECT_EQ(p.Y, c.Y);
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    EXPECT_EQ(p.FactorX, c.FactorX);
    EXPECT_EQ(p.FactorY, c.FactorY);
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

// ---- The whole output ----------------------------------------------------

constexpr uint32_t Top = 0x0000AA, Bottom = 0x00AA00;
constexpr uint32_t Guard = 0xDEADBEEF;

struct Output {
  int Width, Height;
  size_t Pitch;
  std::vector<uint32_t> Words;  // a guard row above and below, guard words at the right
  uint32_t At(int x, int y) const {
    return Words[(static_cast<size_t>(y) + 1) * Pitch + static_cast<size_t>(x)];
  }
};

Output Draw(const std::vector<uint32_t>& picture, const std::vector<uint32_t>& borders, int width,
            int height) {
  Output out{width, height, static_cast<size_t>(width) + 5, {}};
  out.Words.assign(out.Pitch * (static_cast<size_t>(height) + 2), Guard);
  SharpScaler scaler = PlanSharpScaler(LayOutPicture(width, height));
  DrawScaledOutput(scaler, picture.data(), Top, Bottom, borders.data(),
                   out.Words.data() + out.Pitch, out.Pitch, width, height);
  return out;
}

std::vector<uint32_t> Numbered() {
  std::vector<uint32_t> picture(ScreenPixels);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  return picture;
}

std::vector<uint32_t> RowBorders() {
  std::vector<uint32_t> borders(ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y)
    borders[static_cast<size_t>(y)] = 0x110000u * static_cast<uint32_t>(y % 15) + 0x77;
  return borders;
}

bool GuardsIntact(const Output& o) {
  for (size_t i = 0; i < o.Words.size(); ++i) {
    const size_t row = i / o.Pitch, column = i % o.Pitch;
    const bool drawn =
        row >= 1 && row <= static_cast<size_t>(o.Height) && column < static_cast<size_t>(o.Width);
    if (!drawn && o.Words[i] != Guard) return false;
  }
  return true;
}

// At 5 x 6 each source pixel is a 5 x 6 block; the bars beside a row take
// that row's border colour, above and below their own.
TEST(SharpScaler, AnExactMultipleIsBlocksWithBordersAround) {
  const std::vector<uint32_t> picture = Numbered(), borders = RowBorders();
  struct Case {
    int Width, Height, X, Y;
  };
  for (const Case c : {Case{1800, 1200, 100, 0}, {1600, 1300, 0, 50}}) {
    const Output o = Draw(picture, borders, c.Width, c.Height);
    ASSERT_TRUE(GuardsIntact(o));
    for (int y = 0; y < c.Height; ++y) {
      const int row = y - c.Y;
      for (int x = 0; x < c.Width; ++x) {
        const int column = x - c.X;
        uint32_t expected;
        if (row < 0)
          expected = Top;
        else if (row >= 1200)
          expected = Bottom;
        else if (column < 0 || column >= 1600)
          expected = borders[static_cast<size_t>(row / 6)];
        else
          expected =
              picture[static_cast<size_t>(row / 6) * ScreenWidth + static_cast<size_t>(column / 5)];
        ASSERT_EQ(o.At(x, y), expected) << c.Width << "x" << c.Height << " at " << x << "," << y;
      }
    }
  }
}

// Stripes one source pixel wide, across and then down, at sizes that are
// not multiples: every output pixel is one of the two colours exactly or a
// blend lying between them, and at most one output line blends across each
// edge between source pixels (319 between columns, 199 between rows).
TEST(SharpScaler, OtherSizesStayCrisp) {
  constexpr uint32_t Dark = 0x102030, Light = 0xF0E0D0;
  const std::vector<uint32_t> borders(ScreenHeight, Top);
  struct Size {
    int Width, Height;
  };
  for (const bool down : {false, true}) {
    std::vector<uint32_t> picture(ScreenPixels);
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        picture[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)] =
            (down ? y : x) % 2 ? Light : Dark;
    const int edges = (down ? ScreenHeight : ScreenWidth) - 1;
    for (const Size s : {Size{960, 720}, {1366, 768}, {1000, 750}, {2560, 1440}, {700, 500}}) {
      SCOPED_TRACE(testing::Message()
                   << s.Width << "x" << s.Height << (down ? " rows" : " columns"));
      const Output o = Draw(picture, borders, s.Width, s.Height);
      ASSERT_TRUE(GuardsIntact(o));
      const PictureLayout p = LayOutPicture(s.Width, s.Height);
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
      EXPECT_LE(static_cast<int>(blended.size()), edges);
      // Filtered, not merely sampled; but a whole multiple along the axis
      // needs no filter at all.
      const bool multiple = down ? p.Height % ScreenHeight == 0 : p.Width % ScreenWidth == 0;
      EXPECT_EQ(blended.empty(), multiple);
    }
  }
}

TEST(SharpScaler, TinyOutputsStayInside) {
  const std::vector<uint32_t> picture(ScreenPixels, 0x123456), borders(ScreenHeight, Top);
  struct Size {
    int Width, Height;
  };
  for (const Size s : {Size{1, 1}, {3, 2}, {2, 7}, {0, 5}, {5, 0}, {321, 1}}) {
    const Output o = Draw(picture, borders, s.Width, s.Height);
    EXPECT_TRUE(GuardsIntact(o)) << s.Width << "x" << s.Height;
    const PictureLayout p = LayOutPicture(s.Width, s.Height);
    if (p.Width > 0 && p.Height > 0) {
      EXPECT_EQ(o.At(p.X, p.Y), 0x123456u);
    }
  }
}

}  // namespace
