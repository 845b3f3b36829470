// Escape time of f(z) = z^3 - 3a^2 z + b with a = -0.57695 + 0.175i and
// b = 0.8. A cell's height is 127 minus the step at which its orbit escaped
// (|z|^2 > 1000) or settled on a fixed point (a step shorter than 0.01), or
// 96 when neither happened in 31 steps: the filled set is the low ground.
// Every expression is evaluated in double precision in the order written.
#include "fractal/julia_map.h"

#include <cstdint>

#include "platform.h"
#include "run_error.h"
#include "shared_state.h"

namespace {

constexpr double ARe = -0.57695, AIm = 0.175;
constexpr double BRe = 0.8, BIm = 0;
constexpr double CentreRe = -0.14;            // the point of cell (128, 128)
constexpr double ColumnFactor = 17.0 / 11.0;  // divided by 128 per column
constexpr double RowFactor = 12.0 / 11.0;     // divided by 128 per row
constexpr double EscapeBound = 1000;
constexpr double SettleBound = 0.0001;
constexpr int LastStep = 30;

constexpr const char* DumpFileName = "julia.8rw";

// The step at which the orbit from (zr, zi) was decided, or 31.
int EscapeCount(double zr, double zi, double p, double q) {
  for (int n = 0; n <= LastStep; ++n) {
    // The escape test looks at the current point, the settle test compares
    // the next point with it; the 31st new point is never tested.
    if (zr * zr + zi * zi > EscapeBound) return n;
    const double next_re = zr * (zr * zr - 3 * zi * zi) - p * zr + q * zi + BRe;
    const double next_im = zi * (zr * 3 * zr - zi * zi) - p * zi - q * zr + BIm;
    if ((zr - next_re) * (zr - next_re) + (zi - next_im) * (zi - next_im) < SettleBound) return n;
    zr = next_re;
    zi = next_im;
  }
  return LastStep + 1;
}

void WriteDumpFile() {
  if (const uint16_t error = FileCreate(DumpFileName)) RunError(error, ErrorAt::CreateDumpFile);
  for (int i = 0; i < 65536; ++i)
    if (const uint16_t error = FileWriteByte(HeightMap[i])) RunError(error, ErrorAt::WriteDumpFile);
  if (const uint16_t error = FileClose()) RunError(error, ErrorAt::CloseDumpFile);
}

}  // namespace

void GenerateJuliaMap() {
  // 3a^2 = p + qi.
  const double p = 3 * (ARe * ARe - AIm * AIm);
  const double q = ARe * 6 * AIm;

  // Columns left to right; within a column, rows from 255 up to 0 (y grows
  // upward), so the even map row of each screen row is drawn last.
  for (int x = -128; x <= 127; ++x) {
    for (int y = -127; y <= 128; ++y) {
      const int column = x + 128, row = 128 - y;
      const double zr = CentreRe + x * ColumnFactor / 128;
      const double zi = 0 + y * RowFactor / 128;
      const uint8_t height = static_cast<uint8_t>(127 - EscapeCount(zr, zi, p, q));
      VgaScreen[(row / 2) * ScreenWidth + column] = height;
      HeightMap[row * 256 + column] = height;
    }
    RefreshPoint();
  }

  WriteDumpFile();
}
