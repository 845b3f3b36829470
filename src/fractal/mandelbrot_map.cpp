// Escape time of z := z^2 + c over the square of half-side 2 around
// -0.5 + 0.05i, 1/64 per cell. A cell's height is 127 minus the number of
// steps (1..30) after which |z|^2 first exceeded 16, or 97 when it had not
// after 30: the inside of the set is the low ground, where the lakes lie.
#include "fractal/mandelbrot_map.h"

#include <cstdint>

#include "platform.h"
#include "shared_state.h"

namespace {

constexpr double CentreRe = -0.5, CentreIm = 0.05;
constexpr double HalfSide = 2.0;
constexpr double XMin = CentreRe - HalfSide, XMax = CentreRe + HalfSide;
constexpr double YMin = CentreIm - HalfSide, YMax = CentreIm + HalfSide;
constexpr int W = 128, H = 128;  // half the grid's width and height
constexpr double EscapeBound = 16;
constexpr int MostSteps = 30;

}  // namespace

void GenerateMandelbrotMap() {
  // Columns left to right; within a column, rows 0 to 255, so the odd map
  // row of each screen row is drawn last.
  for (int i = -W; i <= W - 1; ++i) {
    // The integer factors are exact; each is converted, then weighted.
    const double cr = ((W - i) * XMin + (W + i) * XMax) / (2 * W);
    for (int j = -H; j <= H - 1; ++j) {
      const double ci = ((H - j) * YMin + (H + j) * YMax) / (2 * H);
      double zr = cr, zi = ci;
      int k = 0;
      // The test follows each step: the start point itself is never tested.
      do {
        ++k;
        const double t = zr;
        zr = zr * zr - zi * zi + cr;
        zi = zi * 2 * t + ci;
      } while (!(zr * zr + zi * zi > EscapeBound || k == MostSteps));

      const int column = i + W, row = j + H;
      const uint8_t height = static_cast<uint8_t>(127 - k);
      VgaScreen[(row / 2) * ScreenWidth + column] = height;
      HeightMap[row * 256 + column] = height;
    }
    RefreshPoint();
  }
}
