#include "host/common/composed_scaling.h"

#include <algorithm>
#include <cstring>

#include "vga/platform.h"

SharpScaler PlanSharpScaler(const PictureLayout& layout) {
  SharpScaler s;
  s.Layout = layout;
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

inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8;
  const uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8;
  return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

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
