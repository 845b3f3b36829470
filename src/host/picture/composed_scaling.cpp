#include "host/picture/composed_scaling.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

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
    out[b.Column] = MixColours(row[b.Tap.First], row[b.Tap.Second], b.Tap.Weight);
  return out;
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
      MixRowsPortable(first, second, tap.Weight, output + left, inner);
    }
    std::fill(output + left + inner, output + width, border);
  }
}
