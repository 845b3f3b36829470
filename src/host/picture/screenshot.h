// Screenshots: the picture as an indexed PNG, saved under the first free
// numbered name without ever replacing a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/pc/default_palette.h"
#include "platform.h"

struct Rgb8 {
  uint8_t Red, Green, Blue;
};
static_assert(sizeof(Rgb8) == 3, "an array of Rgb8 is rows of RGB bytes");

// The pHYs chunk's pixels per unit along x and along y (unit unknown, so
// only their ratio counts).
struct PixelsPerUnit {
  uint32_t X, Y;
};

// Each mode 13h pixel is 1.2 times as tall as it is wide (320 x 200 filling
// a 4:3 screen), so a unit holds 6 pixels across for every 5 down: a pixel
// is 5 wide by 6 tall.
constexpr PixelsPerUnit ScreenPixelsPerUnit{6, 5};

// An 8-bit palette PNG of width x height pixels (one byte each, rows one
// after another) with all 256 palette entries and the pixel aspect.
// Empty when it cannot be made (out of memory).
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height,
                                      const std::array<Rgb8, 256>& palette, PixelsPerUnit aspect);

// A true-colour PNG of width x height pixels (rows one after another),
// square pixels. Empty when it cannot be made (out of memory).
std::vector<uint8_t> EncodeRgbPng(const Rgb8* pixels, int width, int height);

// How large a screenshot is saved.
enum class ScreenshotSize {
  // 1600 x 1200: each pixel of the picture 5 wide and 6 tall, so that any
  // viewer shows it 4:3 as the monitor did; the pixels of the file square.
  Enlarged,
  // 320 x 200, the display memory as it is, with pHYs marking each pixel
  // 5 wide by 6 tall (which not every viewer honours).
  Raw,
  // What a window shows: its output as drawn (the monitor's look, the
  // border), in true colour at the output's size (EncodeOutputPng). A host
  // that draws no output of its own saves the enlarged picture instead.
  Monitor,
};

// The enlarged picture: pixel (x, y) of the 320 x 200 one fills the block
// of columns 5x..5x+4 and rows 6y..6y+5.
constexpr int EnlargedWidth = 5 * ScreenWidth, EnlargedHeight = 6 * ScreenHeight;  // 1600 x 1200
constexpr PixelsPerUnit SquarePixelsPerUnit{1, 1};

// An output as drawn, width x height words of 0x00RRGGBB pitch words apart,
// as a true-colour PNG. Empty when it cannot be made (out of memory).
std::vector<uint8_t> EncodeOutputPng(const uint32_t* output, size_t pitch, int width, int height);

// The picture of screen in the given palette (DAC levels, shown as
// DacLevelTo8Bit makes them), at the given size. Empty when it cannot be
// made (out of memory).
std::vector<uint8_t> EncodeScreenPng(const uint8_t* screen, const DacPalette& palette,
                                     ScreenshotSize size);

struct SaveResult {
  std::string Name;  // the file's name, or the one it was to have
  int Error = 0;     // 0, or the errno of the failure
};

// "stem-0001.png", "stem-0002.png", ...: the name with the given number
// (and another extension for other files saved that way).
std::string NumberedName(const std::string& stem, int number, const char* extension = ".png");

// Saves bytes as the first of the numbered names of stem that is free. An
// existing file (or link) of a name is never opened or replaced: the bytes
// go to a new temporary file beside it, which is linked under a name only
// once complete, and the next number is tried when that name is taken.
// After a failure no file of the attempt is left.
SaveResult SaveUnderFirstFreeName(const std::string& stem, std::span<const uint8_t> bytes);

// The picture of screen in the palette at the given size, encoded and
// saved as above.
SaveResult SaveScreenshot(const std::string& stem, const uint8_t* screen, const DacPalette& palette,
                          ScreenshotSize size);
