// Where the 320 x 200 picture goes in a window, and how it is scaled there.
//
// By default the picture is shown at 4:3, as a PC monitor showed mode 13h:
// each pixel is 1.2 times as tall as it is wide. It is the largest 4:3
// rectangle that fits the output, centred; the rest of the output is border.
//
// The default scaling is sharp: the picture is first enlarged by whole
// factors m and n (each pixel an m x n block, nearest neighbour) to the
// smallest such size that covers the rectangle, then filtered linearly down
// to it. A pixel edge then blends over at most one output pixel, so pixels
// stay crisp and do not shimmer at sizes that are not multiples. At an exact
// multiple the second step changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/pc/beam_palette.h"
#include "platform.h"

enum class Scaling {
  Sharp,    // whole-factor enlargement filtered down to the rectangle
  Integer,  // the largest whole multiple that fits, border around it
  Nearest,  // each output pixel the nearest source pixel
};

enum class PixelAspect {
  FourThree,  // the picture 4:3, each pixel 1.2 times as tall as wide
  Square,     // the picture 8:5, square pixels
};

struct PictureFit {
  Scaling Scale = Scaling::Sharp;
  PixelAspect Aspect = PixelAspect::FourThree;
};

struct PictureLayout {
  int X = 0, Y = 0, Width = 0, Height = 0;  // the picture's rectangle in the output
  int FactorX = 1, FactorY = 1;             // the whole enlargement, m and n
  // The enlarged picture is the rectangle's size: no filtering is needed.
  bool Exact() const;
};

// The sharp 4:3 layout in an output of the given size (in real pixels). A
// limit above 0 caps the enlarged picture's width or height (a renderer's
// largest texture); the factors are then the largest that fit it, at least
// 1.
PictureLayout LayOutPicture(int output_width, int output_height, int limit_width = 0,
                            int limit_height = 0);

// The layout for a way of fitting the picture:
// - Sharp: the largest rectangle of the aspect, with covering factors as
//   above.
// - Nearest: the same rectangle; the factors are 1 (nothing is enlarged
//   first).
// - Integer: whole factors m x n that fit the output, the rectangle exactly
//   320m x 200n. Square pixels take the largest m = n. At 4:3 the tallest
//   picture whose pixel shape n / m is nearest to 6 / 5 (the larger m on a
//   tie) is taken: 5 x 6 is exact, 4 x 5 at 1920 x 1080, 3 x 3 at 960 x
//   720. An output smaller than 320 x 200 is fitted as Nearest.
PictureLayout LayOutPicture(int output_width, int output_height, PictureFit fit,
                            int limit_width = 0, int limit_height = 0);

// The source row shown beside output row y of the rectangle: the row whose
// block holds that output row's centre. The border beside the picture
// takes that row's border colour.
int SourceRowAt(int y, const PictureLayout& layout);

// One output position along an axis of the scaling: the linear filter's
// two taps in the enlarged picture, traced back to source pixels, and the
// second one's weight in 256ths. Where both taps fall in one source pixel,
// Second is First and Weight is 0.
struct AxisTap {
  uint16_t First, Second;
  uint16_t Weight;  // 0..255
};

// The taps of an axis of source pixels enlarged factor times and filtered to
// output pixels, sampling at pixel centres and clamping at the edges, as a
// renderer's linear filter does.
std::vector<AxisTap> AxisTaps(int source, int factor, int output);

// The taps of nearest-neighbour scaling: output pixel i shows the source
// pixel under its centre, unblended.
std::vector<AxisTap> NearestTaps(int source, int output);

// a and b, colour words 0x00RRGGBB, mixed with b weighted weight / 256
// (0..256); the red and blue bytes are mixed together in one word, the
// green one apart, without carries between them. Byte by byte it is
// (a * (256 - weight) + b * weight) >> 8, which is at most 255 * 256 and so
// never carries into the next byte.
constexpr uint32_t MixColours(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8;
  const uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8;
  return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

// Two rows of words words mixed into out as MixColours mixes two words, in
// plain C++.
void MixRowsPortable(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out,
                     size_t words);

// ---- Drawing the whole output --------------------------------------------
//
// The refresh is drawn straight from the screen's bytes: each source row is
// looked up in the palette the beam found there and scaled across once,
// into a row kept for the output rows that repeat it or blend it with the
// next; the border is drawn in entry 0 as the beam found it (above the
// picture as the refresh began, below as the beam left the last row, beside
// a row as the beam began it). An output keeps what was drawn into it: a
// row whose screen bytes and palette are as when it was last drawn is not
// drawn again.

// Eight output columns of the rectangle scaled across at once: the source
// columns of their first and second taps counted from Base, and the
// second taps' weights. Wide: the taps span more than eight source
// columns (an output narrower than the picture), and the block is drawn
// column by column.
struct ColumnBlock {
  uint16_t Base;
  bool Wide;
  bool Blends;  // some weight is not 0
  std::array<uint8_t, 8> First, Second, Weight;
};

// The columns of a scaling across, planned once for an output's width:
// each output column's taps, by eights for the vector path, and for the
// portable one the first taps to copy and the columns to blend over them.
struct ColumnPlan {
  std::vector<AxisTap> Columns;     // one per output column
  std::vector<ColumnBlock> Blocks;  // the columns by eights
  std::vector<uint16_t> Unblended;  // the columns' first taps, for the portable path
  std::vector<uint16_t> BlendedAt;  // the columns that blend two source columns
};

ColumnPlan PlanColumns(std::vector<AxisTap> columns);

struct OutputPlan {
  int Width = 0, Height = 0;  // the whole output
  PictureLayout Layout;
  ColumnPlan Across;                // the rectangle's columns
  std::vector<AxisTap> Rows;        // one per row of the rectangle
  std::vector<uint8_t> BorderRows;  // SourceRowAt of each row of the rectangle
};

OutputPlan PlanOutput(int width, int height, PictureFit fit = {});

// The ways to draw, each giving the same bytes: plain C++ that runs
// everywhere, and AVX2 vectors where the processor has them.
enum class DrawingPath { Portable, Avx2 };

// Whether the processor can draw that way; and the fastest way it can.
bool PathAvailable(DrawingPath path);
DrawingPath FastestPath();

// One row of colour words scaled across: out gets one word per planned
// column (and up to 7 more, to the end of the last block of eight). The
// row is read up to 8 words past the last source column a block starts at.
void ScaleAcross(const ColumnPlan& plan, const uint32_t* row, uint32_t* out,
                 DrawingPath path = FastestPath());

// What an output holds, so that only what changed is drawn again. Forget
// it (Valid = false) when the output's memory is not as last drawn: a new
// or resized surface, or one the window system lost.
struct ShownPicture {
  bool Valid = false;
  std::vector<uint8_t> Screen = std::vector<uint8_t>(ScreenPixels);  // the bytes last drawn
  std::array<uint32_t, 256> Palette{};                               // as the last refresh began
  bool PaletteWritten = false;  // the last refresh had palette writes
};

// Whole rows of the output, some of them drawn anew: the window system is
// sent these, whole rows being what an X server copies fastest (a part of
// a row it copies pixel by pixel, several times slower).
struct OutputRows {
  int First, Count;
};

// Two source rows scaled across the rectangle, kept for the output rows
// that repeat one or blend it with the next (an output row needs one or
// two, and the rows run down the picture): which source rows they are,
// -1 for none yet, and which of the two was used last.
struct ScaledAcross {
  std::vector<uint32_t> Words[2];
  int Row[2] = {-1, -1};
  int LastUsed = 1;
};

// Forgets the rows kept (the picture may have changed since) and makes
// each words long.
void ForgetScaledAcross(ScaledAcross& across, size_t words);

// Source row y scaled across: a row kept, or else scale(y, out) writes it
// over the one not used last.
template <typename Scale>
const uint32_t* ScaledAcrossRow(ScaledAcross& across, int y, Scale&& scale) {
  for (int i = 0; i < 2; ++i)
    if (across.Row[i] == y) {
      across.LastUsed = i;
      return across.Words[i].data();
    }
  const int i = 1 - across.LastUsed;
  across.LastUsed = i;
  across.Row[i] = y;
  scale(y, across.Words[i].data());
  return across.Words[i].data();
}

// Working rows for drawing, reused from refresh to refresh.
struct DrawingRows {
  std::vector<uint32_t> Composed;  // one source row in its palette (and padding)
  ScaledAcross Across;
};

// Draws the refresh (screen: 320 x 200 bytes; beam: the refresh's
// palettes) into the output, width x height words of 0x00RRGGBB, pitch
// words apart row to row, of the size the plan is for. Appends to changed
// the runs of rows drawn anew, top to bottom, and updates shown.
void DrawRefresh(const OutputPlan& plan, const BeamPalette& beam, const uint8_t* screen,
                 uint32_t* output, size_t pitch, ShownPicture& shown, DrawingRows& rows,
                 std::vector<OutputRows>& changed, DrawingPath path = FastestPath());
