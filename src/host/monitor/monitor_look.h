// The picture as a 31 kHz VGA monitor showed mode 13h.
//
// The monitor scans each of the 200 rows twice: 400 visible lines, with 7
// lines of overscan above and below and 8 of its 640 dots left and right,
// where the beam draws palette entry 0 (the border). Each line is a beam
// whose spot is wider for brighter colours, with a darker gap between
// lines; across, the video amplifier softens each pixel's edges a little;
// in front, an aperture grille of red, green and blue stripes. The picture
// is 4:3; the border lies outside it.
//
// Everything is planned once for an output's size, in plain arithmetic
// (no library function whose last bit may differ between machines), and
// drawn with integers, so that every path and every host gives the same
// bytes:
// - each source row (the border's rows too) is composed once and scaled
//   across as the sharp scaling does, with a gentler slope;
// - each output row is the sum of at most two such rows, each weighted by
//   the row's own two coefficients (for the colour level and its square,
//   which is how a brighter spot reaches further), each level first
//   multiplied by the grille's factor for its column and colour (which
//   depends on the column alone, so each row scaled across takes it once).
//   Every product is a rounded one of two values below 32768, as every
//   path makes it in one operation (x86's rounding high half, WebAssembly's
//   Q15 product): q(x, y) = (x y + 2^14) >> 15. In bytes, for each colour
//   c of the first row a and the second row b, with the column's factor M
//   (in 1024ths, at most MostGrilleFactor) and the row's coefficients K (in
//   256ths, at most 256, held in 32768ths as k(K) = min(128 K, 32767)):
//     g(v) = q(128 v, 16 M)          (the level through the grille, in 64ths)
//     s = q(g(c(a)), k(K1a)) + q(g(sq(c(a))), k(K2a)) + q(g(c(b)), k(K1b)) + q(g(sq(c(b))), k(K2b))
//     out = min(255, s >> 6),  sq(v) = v v >> 8
//   g(v) is at most q(32640, 32752) = 32625, and so is each term, so every
//   value fits 16 bits, a sum of two terms too.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/picture/picture_scaling.h"

enum class MonitorLook {
  Sharp,  // the sharp square pixels (picture_scaling.h)
  Crt,    // the monitor
};

// How the monitor is drawn, chosen by how many output rows a scanned line
// gets: where there are at least 3 each line is drawn with its gap; down to
// 1.5 each row of the picture is one beam with a light gap; below that the
// picture is soft, without lines.
enum class MonitorPreset {
  Lines,     // every scanned line, its spot wider for brighter colours, a dark gap
  LightGap,  // a row's two lines as one beam, a light gap between rows
  Soft,      // no lines: the rows blended where they meet
};

constexpr int OverscanDots = 8;   // of the 640 dots a line, beside each side of the picture
constexpr int OverscanLines = 7;  // above and below the 400 lines of the picture
constexpr int MonitorDots = 640 + 2 * OverscanDots;    // 656 dots across the raster
constexpr int MonitorLines = 400 + 2 * OverscanLines;  // 414 lines down it

// The preset for a raster of the given output rows and lines (414 with
// the border, 400 without).
MonitorPreset PresetFor(int raster_rows, int lines);

// The composed rows a plan reads: row 0 is the border above the picture,
// rows 1..200 the picture's rows (each with its border beside it), row 201
// the border below.
constexpr int ComposedTop = 0, ComposedBottom = 201, ComposedRows = 202;
constexpr int NoComposedRow = -1;

// An output row of the raster: the one or two composed rows it shows and
// their coefficients (K1 for the level, K2 for its square, in 256ths, each
// 0..256). B is NoComposedRow when only A shows; A is NoComposedRow for a
// row no beam reaches, which is black.
struct MonitorRow {
  int16_t A = NoComposedRow, B = NoComposedRow;
  uint16_t K1a = 0, K2a = 0, K1b = 0, K2b = 0;
};

struct MonitorPlan {
  int Width = 0, Height = 0;  // the whole output
  MonitorPreset Preset = MonitorPreset::Soft;
  bool Border = false;
  // The raster's rectangle in the output (the picture and, with the
  // border, the overscan around it); outside it the output is black.
  int X = 0, Y = 0, RasterWidth = 0, RasterHeight = 0;
  // The 4:3 picture's rectangle in the output.
  int PictureX = 0, PictureY = 0, PictureWidth = 0, PictureHeight = 0;
  // The words of a composed row: with the border, 4 of entry 0 on each
  // side of the 320 pixels (the 8 dots of overscan), else the 320 alone.
  int ComposedWidth = 0;
  ColumnPlan Across;             // the raster's columns
  std::vector<MonitorRow> Rows;  // one per row of the raster
  // The grille's factors, in 1024ths (at most MostGrilleFactor), for each
  // byte of each column's word (blue, green, red, the unused byte):
  // RasterWidth x 4.
  std::vector<uint16_t> Mask;
};

// The plan for an output of the given size (in real pixels).
MonitorPlan PlanMonitor(int width, int height, bool border);

// The same with the given preset, whatever the size would choose (to
// measure and show the presets side by side); none is the size's.
MonitorPlan PlanMonitor(int width, int height, bool border, std::optional<MonitorPreset> preset);

// ---- The arithmetic, word by word ----------------------------------------

constexpr uint8_t SquareLevel(uint32_t v) { return static_cast<uint8_t>((v * v) >> 8); }

constexpr uint16_t MostGrilleFactor = 2047;  // 16 times it is below 32768

// The rounded product of x and y in 32768ths, both below 32768.
constexpr uint32_t RoundedProduct(uint32_t x, uint32_t y) { return (x * y + (1u << 14)) >> 15; }

// A level through the grille's factor, in 64ths of a level: v M / 16, rounded.
constexpr uint16_t GrilledLevel(uint32_t v, uint32_t mask) {
  return static_cast<uint16_t>(RoundedProduct(v << 7, mask << 4));
}

// A coefficient in 32768ths, the whole (256) held as 32767.
constexpr uint32_t CoefficientInQ15(uint32_t k) { return k >= 256 ? 32767 : k << 7; }

// A grilled level's term, in 64ths of a level.
constexpr uint32_t MonitorTerm(uint32_t grilled, uint32_t k) {
  return RoundedProduct(grilled, CoefficientInQ15(k));
}

// One byte of the output from the bytes of rows a and b (0..255 each) and
// the row's coefficients and the column's factor.
constexpr uint8_t MonitorByte(uint32_t a, uint32_t b, const MonitorRow& row, uint32_t mask) {
  const uint32_t s = MonitorTerm(GrilledLevel(a, mask), row.K1a) +
                     MonitorTerm(GrilledLevel(SquareLevel(a), mask), row.K2a) +
                     MonitorTerm(GrilledLevel(b, mask), row.K1b) +
                     MonitorTerm(GrilledLevel(SquareLevel(b), mask), row.K2b);
  const uint32_t out = s >> 6;
  return static_cast<uint8_t>(out > 255 ? 255 : out);
}
