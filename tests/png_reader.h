// libpng's own reading of a PNG, without any conversion, for tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

struct ReadBack {
  bool Ok = false;
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColourType = 0;
  std::vector<png_color> Palette;
  bool HasAspect = false;
  png_uint_32 PerUnitX = 0, PerUnitY = 0;
  int Unit = -1;
  std::vector<uint8_t> Pixels;  // 8-bit images: a byte a pixel (3 for RGB), rows in order
};

// Ok is false when libpng refuses the bytes.
void ReadPng(const std::vector<uint8_t>& bytes, ReadBack& r);
