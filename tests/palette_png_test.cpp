// The lossless recording's frames, read back by libpng: every index and
// every colour as the refresh had them, whatever the picture.
#include "host/picture/palette_png.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform.h"
#include "png_reader.h"

namespace {

struct Picture {
  const char* Name;
  std::vector<uint8_t> Screen;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  // One colour: the filtered rows are all zero after the first byte.
  pictures.push_back({"flat", std::vector<uint8_t>(ScreenPixels, 30)});
  // Every step down from 255 to 0 and back: the differences wrap both ways.
  std::vector<uint8_t> steps(ScreenPixels);
  for (int i = 0; i < ScreenPixels; ++i) steps[i] = (i / 3) % 2 ? 255 : 0;
  pictures.push_back({"wrapping steps", steps});
  // Noise, which deflate cannot shrink: the IDAT is stored, at its largest.
  std::vector<uint8_t> noise(ScreenPixels);
  std::mt19937 random(7);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  pictures.push_back({"noise", noise});
  // Each row its own index, each column a different start: the row filter
  // starts afresh on every row.
  std::vector<uint8_t> rows(ScreenPixels);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      rows[y * ScreenWidth + x] = static_cast<uint8_t>(y + x / 64);
  pictures.push_back({"rows", rows});
  return pictures;
}

DacPalette EveryLevel() {
  DacPalette palette{};
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i / 4) % 64),
                  static_cast<uint8_t>(63 - i % 64)};
  return palette;
}

// The window's 8-bit level of a 6-bit one.
uint8_t Eight(uint8_t level) { return static_cast<uint8_t>((level * 255 + 31) / 63); }

}  // namespace

TEST(PalettePng, ReadsBackAsTheRefreshesIndicesAndColours) {
  PalettePngWriter writer;
  const DacPalette palette = EveryLevel();
  std::vector<uint8_t> png;
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.Name);
    writer.Write(picture.Screen.data(), palette, png);
    EXPECT_LE(png.size(), PalettePngWriter::Bound());
    ReadBack r;
    ReadPng(png, r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Width, static_cast<png_uint_32>(ScreenWidth));
    EXPECT_EQ(r.Height, static_cast<png_uint_32>(ScreenHeight));
    EXPECT_EQ(r.BitDepth, 8);
    EXPECT_EQ(r.ColourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_FALSE(r.HasAspect);  // the container says the pixels' shape
    ASSERT_EQ(r.Pixels, picture.Screen);
    ASSERT_EQ(r.Palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(r.Palette[i].red, Eight(palette[i].Red)) << i;
      EXPECT_EQ(r.Palette[i].green, Eight(palette[i].Green)) << i;
      EXPECT_EQ(r.Palette[i].blue, Eight(palette[i].Blue)) << i;
    }
  }
}

// A writer used for frame after frame leaves nothing of one in the next.
TEST(PalettePng, EachFrameStandsAlone) {
  PalettePngWriter writer;
  const std::vector<Picture> pictures = Pictures();
  std::vector<uint8_t> first, again, png;
  writer.Write(pictures[1].Screen.data(), EveryLevel(), first);
  writer.Write(pictures[2].Screen.data(), DacPalette{}, png);
  writer.Write(pictures[1].Screen.data(), EveryLevel(), again);
  EXPECT_EQ(first, again);
  EXPECT_LT(first.size(), pictures[1].Screen.size() / 10);  // the steps deflate well
}
