// Icons from the program's own picture: a part of the 320 x 200 screen in
// the colours in force, shown square as the window shows it at 4:3, brought
// to each icon size by averaging.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pc/default_palette.h"
#include "host/picture/screenshot.h"

struct RgbImage {
  int Width = 0, Height = 0;
  std::vector<Rgb8> Pixels;  // rows one after another
};

struct ScreenArea {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// A mode 13h pixel is 1.2 times as tall as it is wide, so an area looks
// square on a 4:3 screen when its width is 6/5 of its height.
constexpr bool LooksSquare(ScreenArea area) { return area.Width * 5 == area.Height * 6; }

// Whether the area lies within the 320 x 200 picture and is not empty.
bool OnScreen(ScreenArea area);

// The area of screen (320 a row) in the palette's colours, as DacLevelTo8Bit
// makes them.
RgbImage ScreenColours(const uint8_t* screen, const DacPalette& palette, ScreenArea area);

// The source scaled to width x height: each output pixel is the mean of the
// part of the source it covers, each source pixel weighted by how much of it
// falls inside, rounded to the nearest level. Shrinking, each output pixel
// averages a block; enlarging, it takes one source pixel or blends two
// neighbours where an edge crosses it.
RgbImage ResampleByArea(const RgbImage& source, int width, int height);
