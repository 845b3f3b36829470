// The icons' pictures: the screen's colours in an area, scaled by area
// averages, and the true-colour PNG they are written as.
#include "icon_pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "platform.h"
#include "png_reader.h"

namespace {

// Checks the steps that turn a part of the screen into an icon: taking an area in the palette's
// colours, scaling it and writing it as a PNG, with the shape and bounds checks on areas. Scaling
// is tried on tiny grey pictures, which Grey builds from one level per pixel, row by row, and
// Levels flattens again for comparison. Grey does not check the count, so a case must supply
// exactly width times height levels.
RgbImage Grey(int width, int height, std::vector<uint8_t> levels) {
  RgbImage image{width, height, {}};
  for (const uint8_t v : levels) image.Pixels.push_back({v, v, v});
  return image;
}

// Reads red alone, which is enough for pictures from Grey; a mix-up between channels would go
// unseen here, so the flat colour test below looks at the three separately.
std::vector<uint8_t> Levels(const RgbImage& image) {
  std::vector<uint8_t> levels;
  for (const Rgb8& c : image.Pixels) levels.push_back(c.Red);
  return levels;
}

struct ResampleCase {
  const char* What;
  RgbImage Source;
  int Width, Height;
  std::vector<uint8_t> Expected;
};

// Output sizes are given as width, then height. In the last case each output pixel is half a
// source pixel wide and two tall, so both give (0 + 100) / 2 = 50.
TEST(IconPictures, ResamplingAveragesTheAreaEachPixelCovers) {
  const ResampleCase cases[] = {
      {"the same size is the same picture", Grey(2, 2, {1, 2, 3, 4}), 2, 2, {1, 2, 3, 4}},
      {"halving averages each 2x2 block",
       Grey(4, 2, {0, 10, 100, 200, 20, 30, 50, 250}),
       2,
       1,
       {15, 150}},
      // 0 and 1 average to 0.5, which rounds up; 0, 0, 1 to 1/3, which
      // rounds down.
      {"a mean half-way rounds up", Grey(2, 1, {0, 1}), 1, 1, {1}},
      {"a mean below half-way rounds down", Grey(3, 1, {0, 0, 1}), 1, 1, {0}},
      // Three pixels into two: each output pixel is one source pixel and
      // half of the middle one, (90 * 2 + 30) / 3 = 70 and (30 + 0 * 2) / 3
      // = 10.
      {"three into two weighs the middle pixel half each", Grey(3, 1, {90, 30, 0}), 2, 1, {70, 10}},
      {"doubling repeats each pixel", Grey(2, 1, {7, 9}), 4, 2, {7, 7, 9, 9, 7, 7, 9, 9}},
      // Two pixels into three: the middle output pixel straddles the edge.
      {"enlarging blends across an edge", Grey(2, 1, {0, 90}), 3, 1, {0, 45, 90}},
      {"rows and columns scale apart", Grey(1, 2, {0, 100}), 2, 1, {50, 50}},
  };
  for (const ResampleCase& c : cases)
    EXPECT_EQ(Levels(ResampleByArea(c.Source, c.Width, c.Height)), c.Expected) << c.What;
}

TEST(IconPictures, ResamplingKeepsTheChannelsApartAndAFlatColourFlat) {
  // Three different levels show up swapped channels, and 255 leaves no room for a weighted mean to
  // drift: weights that do not add up exactly would change the flat colour.
  RgbImage source{240, 200, std::vector<Rgb8>(240 * 200, Rgb8{255, 128, 1})};
  source.Pixels[0] = {0, 0, 0};  // one dark pixel in a corner of 48000
  // The sizes up to 128 shrink the source both ways; 256 enlarges it both ways, by different
  // factors (256 / 240 and 256 / 200).
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const RgbImage icon = ResampleByArea(source, size, size);
    ASSERT_EQ(icon.Pixels.size(), static_cast<size_t>(size * size));
    // Away from the corner (an output pixel there may overlap it, at
    // most two of them across and down when enlarging).
    for (int y = 2; y < size; ++y)
      for (int x = 2; x < size; ++x) {
        const Rgb8& c = icon.Pixels[static_cast<size_t>(y * size + x)];
        ASSERT_EQ(c.Red, 255) << size << ": " << x << "," << y;
        ASSERT_EQ(c.Green, 128) << size << ": " << x << "," << y;
        ASSERT_EQ(c.Blue, 1) << size << ": " << x << "," << y;
      }
    // At size 16 an output pixel covers 15 x 12.5 = 187.5 source pixels, so one black pixel lowers
    // red only to about 253.6, which rounds to 254: still below 255.
    EXPECT_LT(icon.Pixels[0].Red, 255) << "the corner's dark pixel is lost at " << size;
  }
}

TEST(IconPictures, AnAreaLooksSquareWhenItIsSixFifthsAsWideAsTall) {
  // The 320 x 200 screen fills a 4:3 display, so its pixels are taller than wide and 240 x 200
  // appears square. The rule holds at any position: 234 * 5 = 195 * 6.
  EXPECT_TRUE(LooksSquare({0, 0, 240, 200}));
  EXPECT_TRUE(LooksSquare({40, 5, 234, 195}));
  EXPECT_FALSE(LooksSquare({0, 0, 200, 200}));
  EXPECT_FALSE(LooksSquare({0, 0, 320, 200}));
  // 80 + 240 = 320 just reaches the right edge; one further right or one lower is off the screen.
  EXPECT_TRUE(OnScreen({80, 0, 240, 200}));
  EXPECT_FALSE(OnScreen({81, 0, 240, 200}));
  EXPECT_FALSE(OnScreen({0, 1, 240, 200}));
  EXPECT_FALSE(OnScreen({-1, 0, 6, 5}));
  // An empty area is refused even though its corner lies on the screen.
  EXPECT_FALSE(OnScreen({0, 0, 0, 0}));
}

TEST(IconPictures, TheScreensAreaIsTakenInThePalettesColours) {
  std::vector<uint8_t> screen(ScreenPixels);
  // Rows are 320 bytes and 320 % 251 = 69, so a pixel taken from the row above or below has
  // another value.
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i % 251);
  // Levels stay within the DAC's 0 to 63. Red and green repeat every 64 entries, but blue tells
  // those groups apart, so no two entries share a colour.
  DacPalette palette{};
  for (int i = 0; i < 256; ++i)
    palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % 64),
                                       static_cast<uint8_t>(63 - i % 64),
                                       static_cast<uint8_t>(i / 4)};
  const ScreenArea area{7, 3, 12, 10};
  const RgbImage image = ScreenColours(screen.data(), palette, area);
  ASSERT_EQ(image.Width, 12);
  ASSERT_EQ(image.Height, 10);
  ASSERT_EQ(image.Pixels.size(), 120u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // The area's first pixel is at 3 * 320 + 7 = 967, which holds 967 % 251 = 214 and so has the
      // levels 22, 41, 53.
      const DacLevels& c = palette[screen[static_cast<size_t>((3 + y) * ScreenWidth + 7 + x)]];
      const Rgb8& got = image.Pixels[static_cast<size_t>(y * 12 + x)];
      EXPECT_EQ(got.Red, DacLevelTo8Bit(c.Red)) << x << "," << y;
      EXPECT_EQ(got.Green, DacLevelTo8Bit(c.Green)) << x << "," << y;
      EXPECT_EQ(got.Blue, DacLevelTo8Bit(c.Blue)) << x << "," << y;
    }
}

TEST(IconPictures, AnIconReadsBackAsATrueColourPngOfItsPixels) {
  // Unequal sides reveal swapped dimensions, and the largest level, 14 * 17 = 238 in red, still
  // fits a byte without wrapping.
  RgbImage icon{5, 3, {}};
  for (int i = 0; i < 15; ++i)
    icon.Pixels.push_back(
        {static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  ReadBack r;
  ReadPng(EncodeRgbPng(icon.Pixels.data(), icon.Width, icon.Height), r);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Width, 5u);
  EXPECT_EQ(r.Height, 3u);
  EXPECT_EQ(r.BitDepth, 8);
  EXPECT_EQ(r.ColourType, PNG_COLOR_TYPE_RGB);
  EXPECT_TRUE(r.Palette.empty());
  // The pixels read back are expected as three bytes each, red first, with no padding between
  // rows.
  std::vector<uint8_t> expected;
  for (const Rgb8& c : icon.Pixels) expected.insert(expected.end(), {c.Red, c.Green, c.Blue});
  EXPECT_EQ(r.Pixels, expected);
  // Square pixels, as an icon's are.
  ASSERT_TRUE(r.HasAspect);
  EXPECT_EQ(r.PerUnitX, r.PerUnitY);
}

}  // namespace
