// The lossless recording's frames: each refresh as a palette PNG, the 64000
// index bytes and the refresh's 256 colours, deflated with libdeflate.
//
// FFmpeg's PNG encoder deflates with zlib, whose level 1 spends about
// 0.3 ms on one of the flight's frames here, most of it in coding the
// literals (zlib's Huffman-only strategy is no faster): a recording in the
// window would cost over 2 % of a core in that alone. libdeflate's level 1
// takes 0.17 ms for a file 20 % smaller. The PNG around the deflated bytes
// is four chunks, written here; the container takes the frames as they
// are, as it took the encoder's.
//
// The image: 320 x 200, 8-bit palette indices (colour type 3), every row
// filtered by the difference to the pixel on its left ("sub"), which was
// the smallest and the fastest of the filters on these frames; a PLTE of
// the 256 colours as the window shows them, no other chunk (the pixels'
// shape is the container's to say).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/pc/default_palette.h"

struct libdeflate_compressor;

class PalettePngWriter {
 public:
  PalettePngWriter();  // throws std::bad_alloc when libdeflate has no memory
  ~PalettePngWriter();
  PalettePngWriter(const PalettePngWriter&) = delete;
  PalettePngWriter& operator=(const PalettePngWriter&) = delete;

  // The refresh's screen (ScreenPixels index bytes) and palette as a whole
  // PNG file, into png (its old contents are replaced).
  void Write(const uint8_t* screen, const DacPalette& palette, std::vector<uint8_t>& png);

  // The largest PNG Write can make: the rows stored uncompressed.
  static size_t Bound();

 private:
  libdeflate_compressor* compressor_;
  std::vector<uint8_t> rows_;  // the filtered rows, each with its filter byte
};
