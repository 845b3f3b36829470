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
  ForgetScaledAcross(s.Across, static_cast<size_t>(std::max(0, layout.Width)));
  return s;
}

void DrawScaledOutput(SharpScaler& scaler, const uint32_t* picture, uint32_t top, uint32_t bottom,
                      const uint32_t* row_border, uint32_t* output, size_t pitch, int width,
                      int height) {
  const PictureLayout& p = scaler.Layout;
  const int left = std::clamp(p.X, 0, width), right = std::clamp(p.X + p.Width, left, width);
  const size_t inner = std::min(static_cast<size_t>(right - left), scaler.Across.Words[0].size());
  ForgetScaledAcross(scaler.Across, scaler.Across.Words[0].size());
  // Source row y of the picture scaled across the rectangle.
  const auto scale = [&scaler, picture](int y, uint32_t* out) {
    const uint32_t* row = picture + static_cast<size_t>(y) * ScreenWidth;
    const uint16_t* column = scaler.Columns.data();
    for (size_t x = 0, n = scaler.Columns.size(); x < n; ++x) out[x] = row[column[x]];
    for (const BlendedColumn& b : scaler.Blended)
      out[b.Column] = MixColours(row[b.Tap.First], row[b.Tap.Second], b.Tap.Weight);
  };
  for (int y = 0; y < height; ++y, output += pitch) {
    const int inside = y - p.Y;
    if (inside < 0 || inside >= p.Height) {
      std::fill_n(output, width, inside < 0 ? top : bottom);
      continue;
    }
    const AxisTap tap = scaler.Rows[static_cast<size_t>(inside)];
    const uint32_t border = row_border[SourceRowAt(inside, p)];
    std::fill_n(output, left, border);
    const uint32_t* first = ScaledAcrossRow(scaler.Across, tap.First, scale);
    if (tap.Weight == 0) {
      std::memcpy(output + left, first, inner * sizeof(uint32_t));
    } else {
      const uint32_t* second = ScaledAcrossRow(scaler.Across, tap.Second, scale);
      MixRowsPortable(first, second, tap.Weight, output + left, inner);
    }
    std::fill(output + left + inner, output + width, border);
  }
}
