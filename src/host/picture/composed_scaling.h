// The sharp scaling of a picture already composed into colour words, for
// the hosts that have one: the browser's page and the recordings. The
// window draws straight from the screen's bytes instead (picture_scaling.h,
// DrawRefresh), and gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture/picture_scaling.h"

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
  // Two source rows scaled across (the rectangle's width each): an output
  // row copies one or blends both.
  ScaledAcross Across;
};

SharpScaler PlanSharpScaler(const PictureLayout& layout);

// Draws the whole output: the 320 x 200 picture (colour words 0x00RRGGBB,
// 320 a row) scaled into the layout's rectangle, the border around it in
// top above, bottom below and row_border[SourceRowAt(y)] beside row y.
// output is width x height words, pitch words apart row to row.
void DrawScaledOutput(SharpScaler& scaler, const uint32_t* picture, uint32_t top, uint32_t bottom,
                      const uint32_t* row_border, uint32_t* output, size_t pitch, int width,
                      int height);
