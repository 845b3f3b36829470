// Where the 320 x 200 picture goes in a window, and how it is scaled there.
//
// The picture is shown at 4:3, as a PC monitor showed mode 13h: each pixel
// is 1.2 times as tall as it is wide. It is the largest 4:3 rectangle that
// fits the output, centred; the rest of the output is border.
//
// The scaling is sharp: the picture is first enlarged by whole factors m
// and n (each pixel an m x n block, nearest neighbour) to the smallest such
// size that covers the rectangle, then filtered linearly down to it. A
// pixel edge then blends over at most one output pixel, so pixels stay crisp
// and do not shimmer at sizes that are not multiples. At an exact multiple
// the second step changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PictureLayout {
  int X = 0, Y = 0, Width = 0, Height = 0;  // the 4:3 rectangle in the output
  int FactorX = 1, FactorY = 1;             // the whole enlargement, m and n
  // The enlarged picture is the rectangle's size: no filtering is needed.
  bool Exact() const;
};

// The layout in an output of the given size (in real pixels). A limit above
// 0 caps the enlarged picture's width or height (a renderer's largest
// texture); the factors are then the largest that fit it, at least 1.
PictureLayout LayOutPicture(int output_width, int output_height, int limit_width = 0,
                            int limit_height = 0);

// The source row shown beside output row y of the rectangle: the row whose
// block holds that output row's centre. The border beside the picture
// takes that row's border colour.
int SourceRowAt(int y, const PictureLayout& layout);

// One output position along an axis of the two-step scaling: the linear
// filter's two taps in the enlarged picture, traced back to source pixels,
// and the second one's weight in 256ths. Where both taps fall in one
// source pixel, Second is First and Weight is 0.
struct AxisTap {
  uint16_t First, Second;
  uint16_t Weight;  // 0..255
};

// The taps of an axis of source pixels enlarged factor times and filtered to
// output pixels, sampling at pixel centres and clamping at the edges, as a
// renderer's linear filter does.
std::vector<AxisTap> AxisTaps(int source, int factor, int output);

// The two-step scaling done on the processor, for renderers without render
// targets that the graphics hardware draws.
// An output column of the rectangle that blends two source columns.
struct BlendedColumn {
  uint16_t Column;
  AxisTap Tap;
};

struct SharpScaler {
  PictureLayout Layout;
  // The rectangle's columns: each one's first tap, then the few that blend.
  std::vector<uint16_t> Columns;
  std::vector<BlendedColumn> Blended;
  std::vector<AxisTap> Rows;  // one per row of the rectangle
  // Two source rows scaled across (the rectangle's width each), and which
  // rows they are (-1: none yet): an output row copies one or blends both.
  std::vector<uint32_t> Across[2];
  int AcrossRow[2] = {-1, -1};
};

SharpScaler PlanSharpScaler(const PictureLayout& layout);

// Draws the whole output: the 320 x 200 picture (colour words 0x00RRGGBB,
// 320 a row) scaled into the layout's rectangle, the border around it in
// top above, bottom below and row_border[SourceRowAt(y)] beside row y.
// output is width x height words, pitch words apart row to row.
void DrawScaledOutput(SharpScaler& scaler, const uint32_t* picture, uint32_t top, uint32_t bottom,
                      const uint32_t* row_border, uint32_t* output, size_t pitch, int width,
                      int height);
