// The output in the look the settings ask for: the sharp picture as it
// always was (DrawRefresh), the sharp picture inside the monitor's
// overscan border, or the monitor itself (DrawMonitorRefresh). Each is
// planned once for the output's size and draws only what changed since
// what the output shows.
//
// The sharp picture with the border (--monitor=sharp --border=yes) is laid
// out as the monitor lays out its raster (PlanMonitor): the 4:3 picture's
// rectangle inside the overscan's, black outside it. The picture is the
// sharp scaling into its rectangle, unchanged; the overscan is palette
// entry 0 as the beam found it, above the picture as the refresh began,
// beside each output row as the beam began the source row shown there (as
// the sharp scaling's own border beside the picture is), below as the beam
// left the last row. No line is drawn in it: the sharp picture has none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/monitor/monitor_drawing.h"
#include "host/monitor/monitor_look.h"
#include "host/picture/picture_scaling.h"
#include "host/window/window_host.h"

namespace window_host {
namespace {

enum class Look { Sharp, Bordered, Monitor };

Look LookOf(const WindowSettings& settings) {
  if (settings.Monitor == MonitorLook::Crt) return Look::Monitor;
  return ShowsBorder(settings) ? Look::Bordered : Look::Sharp;
}

struct OutputDrawing {
  int Width = 0, Height = 0;  // 0 x 0: not planned
  Look Drawn = Look::Sharp;
  // Sharp, and the picture inside the border: the sharp scaling's plan,
  // for the whole output or for the picture's rectangle.
  OutputPlan Sharp;
  DrawingRows SharpRows;
  // The monitor, and the rectangles of the border.
  MonitorPlan Monitor;
  MonitorRows MonitorWork;
  // The border as last drawn (Bordered).
  BorderColours Border{};
  std::vector<uint8_t> RowDrawn;
};
OutputDrawing Drawing;

PictureFit Fit() { return {State().Settings.Scale, State().Settings.Aspect}; }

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
void DrawBordered(const BeamPalette& beam, const uint8_t* screen, uint32_t* output, size_t pitch,
                  ShownPicture& shown, std::vector<OutputRows>& changed) {
  OutputDrawing& d = Drawing;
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

bool PlanOutputDrawing(int width, int height) {
  OutputDrawing& d = Drawing;
  const Look look = LookOf(State().Settings);
  if (width == d.Width && height == d.Height && look == d.Drawn) return false;
  d.Width = width;
  d.Height = height;
  d.Drawn = look;
  switch (look) {
    case Look::Sharp: d.Sharp = PlanOutput(width, height, Fit()); break;
    case Look::Bordered:
      d.Monitor = PlanMonitor(width, height, true);
      d.Sharp = PlanOutput(d.Monitor.PictureWidth, d.Monitor.PictureHeight, Fit());
      break;
    case Look::Monitor:
      d.Monitor = PlanMonitor(width, height, ShowsBorder(State().Settings));
      break;
  }
  return true;
}

void DrawOutput(const BeamPalette& beam, const uint8_t* screen, uint32_t* output, size_t pitch,
                ShownPicture& shown, std::vector<OutputRows>& changed) {
  OutputDrawing& d = Drawing;
  switch (d.Drawn) {
    case Look::Sharp:
      DrawRefresh(d.Sharp, beam, screen, output, pitch, shown, d.SharpRows, changed);
      break;
    case Look::Bordered: DrawBordered(beam, screen, output, pitch, shown, changed); break;
    case Look::Monitor:
      DrawMonitorRefresh(d.Monitor, beam, screen, output, pitch, shown, d.MonitorWork, changed);
      break;
  }
}

bool DrawOutputCopy(const BeamPalette& beam, const uint8_t* screen, std::vector<uint32_t>& output,
                    int& width, int& height) {
  const OutputDrawing& d = Drawing;
  if (d.Width <= 0 || d.Height <= 0) return false;
  width = d.Width;
  height = d.Height;
  output.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  ShownPicture fresh;
  std::vector<OutputRows> changed;
  DrawOutput(beam, screen, output.data(), static_cast<size_t>(width), fresh, changed);
  return true;
}

void ForgetOutputPlan() { Drawing.Width = Drawing.Height = 0; }

}  // namespace window_host
