#include "host/common/picture_scaling.h"

#include <algorithm>
#include <cstring>

#include "vga/platform.h"

namespace {

// The whole factor that takes source pixels to at least wanted, within the
// limit when there is one.
int CoveringFactor(int source, int wanted, int limit) {
  int factor = std::max(1, (wanted + source - 1) / source);
  if (limit > 0) factor = std::min(factor, std::max(1, limit / source));
  return factor;
}

// a and b mixed, b weighted weight / 256 (0..256); the red and blue bytes
// are mixed together in one word, the green one apart, without carries
// between them.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8;
  const uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8;
  return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace

bool PictureLayout::Exact() const {
  return Width == ScreenWidth * FactorX && Height == ScreenHeight * FactorY;
}

PictureLayout LayOutPicture(int output_width, int output_height, int limit_width,
                            int limit_height) {
  PictureLayout p;
  const int64_t w = std::max(0, output_width), h = std::max(0, output_height);
  if (w * 3 >= h * 4) {  // wider than 4:3: border left and right
    p.Height = static_cast<int>(h);
    p.Width = static_cast<int>(std::min(w, (h * 8 + 3) / 6));  // 4h / 3, rounded
  } else {                                                     // taller: border above and below
    p.Width = static_cast<int>(w);
    p.Height = static_cast<int>(std::min(h, (w * 6 + 4) / 8));  // 3w / 4, rounded
  }
  p.X = static_cast<int>(w - p.Width) / 2;
  p.Y = static_cast<int>(h - p.Height) / 2;
  p.FactorX = CoveringFactor(ScreenWidth, p.Width, limit_width);
  p.FactorY = CoveringFactor(ScreenHeight, p.Height, limit_height);
  return p;
}

int SourceRowAt(int y, const PictureLayout& layout) {
  if (layout.Height <= 0) return 0;
  const int64_t row = (int64_t{2} * y + 1) * ScreenHeight / (int64_t{2} * layout.Height);
  return static_cast<int>(std::clamp<int64_t>(row, 0, ScreenHeight - 1));
}

std::vector<AxisTap> AxisTaps(int source, int factor, int output) {
  std::vector<AxisTap> taps;
  if (output <= 0) return taps;
  taps.reserve(static_cast<size_t>(output));
  // Output pixel i samples the enlarged picture (of size source * factor)
  // at u = (i + 1/2) * size / output - 1/2, which is n / (2 * output) with
  // n below; exact integers keep every tap the same on every run.
  const int64_t size = int64_t{source} * factor;
  const int64_t twice_output = int64_t{2} * output;
  for (int64_t i = 0; i < output; ++i) {
    const int64_t n = std::max<int64_t>(0, (2 * i + 1) * size - output);
    const int64_t left = std::min(n / twice_output, size - 1);
    const int64_t right = std::min(left + 1, size - 1);
    int64_t weight = ((n - left * twice_output) * 256 + output) / twice_output;  // rounded
    int64_t first = left / factor, second = right / factor;
    if (weight >= 256) first = second;
    if (first == second || weight <= 0) {
      second = first;
      weight = 0;
    }
    taps.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(second),
                    static_cast<uint16_t>(weight)});
  }
  return taps;
}

SharpScaler PlanSharpScaler(const PictureLayout& layout) {
  SharpScaler s;
  s.Layout = layout;
  // A plain copy of each column's first tap, which the compiler keeps free
  // of branches, and then the blends over it.
  const std::vector<AxisTap> columns = AxisTaps(ScreenWidth, layout.FactorX, layout.Width);
  for (size_t x = 0; x < columns.size(); ++x) {
    s.Columns.push_back(columns[x].First);
    if (columns[x].Weight != 0) s.Blended.push_back({static_cast<uint16_t>(x), columns[x]});
  }
  s.Rows = AxisTaps(ScreenHeight, layout.FactorY, layout.Height);
  for (auto& row : s.Across) row.resize(static_cast<size_t>(std::max(0, layout.Width)));
  return s;
}

namespace {

// Source row y of the picture scaled across the rectangle, from the two
// kept (the one not used last is replaced).
const uint32_t* Across(SharpScaler& s, const uint32_t* picture, int y, int& last_used) {
  for (int i = 0; i < 2; ++i)
    if (s.AcrossRow[i] == y) {
      last_used = i;
      return s.Across[i].data();
    }
  const int i = 1 - last_used;
  last_used = i;
  s.AcrossRow[i] = y;
  const uint32_t* row = picture + static_cast<size_t>(y) * ScreenWidth;
  uint32_t* out = s.Across[i].data();
  const uint16_t* column = s.Columns.data();
  for (size_t x = 0, n = s.Columns.size(); x < n; ++x) out[x] = row[column[x]];
  for (const BlendedColumn& b : s.Blended)
    out[b.Column] = Mix(row[b.Tap.First], row[b.Tap.Second], b.Tap.Weight);
  return out;
}

// Byte by byte, a and b mixed as Mix does; in this form the compiler keeps
// many bytes in each vector operation.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, size_t words) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint16_t keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
  for (size_t i = 0; i < words * 4; ++i)
    po[i] = static_cast<uint8_t>((pa[i] * keep + pb[i] * take) >> 8);
}

}  // namespace

void DrawScaledOutput(SharpScaler& scaler, const uint32_t* picture, uint32_t top, uint32_t bottom,
                      const uint32_t* row_border, uint32_t* output, size_t pitch, int width,
                      int height) {
  const PictureLayout& p = scaler.Layout;
  const int left = std::clamp(p.X, 0, width), right = std::clamp(p.X + p.Width, left, width);
  const size_t inner = std::min(static_cast<size_t>(right - left), scaler.Across[0].size());
  // The picture may change between calls: nothing kept is reused.
  scaler.AcrossRow[0] = scaler.AcrossRow[1] = -1;
  int last_used = 1;
  for (int y = 0; y < height; ++y, output += pitch) {
    const int inside = y - p.Y;
    if (inside < 0 || inside >= p.Height) {
      std::fill_n(output, width, inside < 0 ? top : bottom);
      continue;
    }
    const AxisTap tap = scaler.Rows[static_cast<size_t>(inside)];
    const uint32_t border = row_border[SourceRowAt(inside, p)];
    std::fill_n(output, left, border);
    const uint32_t* first = Across(scaler, picture, tap.First, last_used);
    if (tap.Weight == 0) {
      std::memcpy(output + left, first, inner * sizeof(uint32_t));
    } else {
      const uint32_t* second = Across(scaler, picture, tap.Second, last_used);
      MixRows(first, second, tap.Weight, output + left, inner);
    }
    std::fill(output + left + inner, output + width, border);
  }
}
