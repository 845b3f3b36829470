#include "host/monitor/look_drawing.h"

#include <algorithm>

namespace {

// The runs of true rows, top to bottom.
void ReportRows(const std::vector<uint8_t>& drawn, std::vector<OutputRows>& changed) {
  const int rows = static_cast<int>(drawn.size());
  for (int y = 0; y < rows;) {
    if (drawn[static_cast<size_t>(y)] == 0) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < rows && drawn[static_cast<size_t>(end)] != 0) ++end;
    changed.push_back({y, end - y});
    y = end;
  }
}

// The sharp picture inside the overscan border (see the top of the file).
void DrawBordered(LookDrawing& d, const BeamPalette& beam, const uint8_t* screen, uint32_t* output,
                  size_t pitch, ShownPicture& shown, std::vector<OutputRows>& changed) {
  const MonitorPlan& m = d.Monitor;
  const bool whole = !shown.Valid;
  BorderColours border{};
  ComposeBorder(beam, border);

  std::vector<OutputRows> picture_rows;
  uint32_t* picture = output + static_cast<size_t>(m.PictureY) * pitch + m.PictureX;
  DrawRefresh(d.Sharp, beam, screen, picture, pitch, shown, d.SharpRows, picture_rows);

  std::vector<uint8_t>& drawn = d.RowDrawn;
  drawn.assign(static_cast<size_t>(d.Height), whole ? 1 : 0);
  for (const OutputRows& r : picture_rows)
    std::fill_n(drawn.begin() + m.PictureY + r.First, r.Count, 1);

  const int left = m.X, right = m.X + m.RasterWidth;
  const int picture_right = m.PictureX + m.PictureWidth;
  for (int y = 0; y < d.Height; ++y) {
    uint32_t* row = output + static_cast<size_t>(y) * pitch;
    if (y < m.Y || y >= m.Y + m.RasterHeight) {
      if (whole) std::fill_n(row, d.Width, 0u);
      continue;
    }
    if (whole) {
      std::fill_n(row, left, 0u);
      std::fill(row + right, row + d.Width, 0u);
    }
    uint32_t colour = 0, was = 0;
    const int inside = y - m.PictureY;
    if (inside < 0) {
      colour = border.Top, was = d.Border.Top;
    } else if (inside >= m.PictureHeight) {
      colour = border.Bottom, was = d.Border.Bottom;
    } else {
      const auto source = static_cast<size_t>(SourceRowAt(inside, d.Sharp.Layout));
      colour = border.Row[source], was = d.Border.Row[source];
    }
    if (!whole && colour == was) continue;
    if (inside < 0 || inside >= m.PictureHeight) {
      std::fill(row + left, row + right, colour);
    } else {
      std::fill(row + left, row + m.PictureX, colour);
      std::fill(row + picture_right, row + right, colour);
    }
    drawn[static_cast<size_t>(y)] = 1;
  }
  d.Border = border;
  ReportRows(drawn, changed);
}

}  // namespace

bool PlanLookDrawing(LookDrawing& d, int width, int height, const OutputLook& look) {
  if (width == d.Width && height == d.Height && look.Monitor == d.Look.Monitor &&
      look.Border == d.Look.Border && look.Fit.Scale == d.Look.Fit.Scale &&
      look.Fit.Aspect == d.Look.Fit.Aspect)
    return false;
  d.Width = width;
  d.Height = height;
  d.Look = look;
  if (look.Monitor == MonitorLook::Crt) {
    d.Monitor = PlanMonitor(width, height, look.Border);
  } else if (look.Border) {
    d.Monitor = PlanMonitor(width, height, true);
    d.Sharp = PlanOutput(d.Monitor.PictureWidth, d.Monitor.PictureHeight, look.Fit);
  } else {
    d.Sharp = PlanOutput(width, height, look.Fit);
  }
  return true;
}

void DrawLook(LookDrawing& d, const BeamPalette& beam, const uint8_t* screen, uint32_t* output,
              size_t pitch, ShownPicture& shown, std::vector<OutputRows>& changed) {
  if (d.Look.Monitor == MonitorLook::Crt)
    DrawMonitorRefresh(d.Monitor, beam, screen, output, pitch, shown, d.MonitorWork, changed);
  else if (d.Look.Border)
    DrawBordered(d, beam, screen, output, pitch, shown, changed);
  else
    DrawRefresh(d.Sharp, beam, screen, output, pitch, shown, d.SharpRows, changed);
}

bool DrawLookCopy(LookDrawing& d, const BeamPalette& beam, const uint8_t* screen,
                  std::vector<uint32_t>& output, int& width, int& height) {
  if (d.Width <= 0 || d.Height <= 0) return false;
  width = d.Width;
  height = d.Height;
  output.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  ShownPicture fresh;
  std::vector<OutputRows> changed;
  DrawLook(d, beam, screen, output.data(), static_cast<size_t>(width), fresh, changed);
  return true;
}
