// An output drawn in the look a user chose: the sharp picture as it always
// was (DrawRefresh), the sharp picture inside the monitor's overscan
// border, or the monitor itself (DrawMonitorRefresh). Each is planned once
// for the output's size and draws only what changed since what the output
// shows. The window hosts (SDL's and Windows') share it.
//
// The sharp picture with the border (--monitor=sharp --border=yes) is laid
// out as the monitor lays out its raster (PlanMonitor): the 4:3 picture's
// rectangle inside the overscan's, black outside it. The picture is the
// sharp scaling into its rectangle, unchanged; the overscan is palette
// entry 0 as the beam found it, above the picture as the refresh began,
// beside each output row as the beam began the source row shown there (as
// the sharp scaling's own border beside the picture is), below as the beam
// left the last row. No line is drawn in it: the sharp picture has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/monitor/monitor_drawing.h"
#include "host/monitor/monitor_look.h"
#include "host/pc/beam_palette.h"
#include "host/picture/picture_scaling.h"

struct OutputLook {
  MonitorLook Monitor = MonitorLook::Sharp;
  bool Border = false;  // the overscan border shown
  PictureFit Fit;       // how the sharp picture fits (the monitor has its own)
};

struct LookDrawing {
  int Width = 0, Height = 0;  // 0 x 0: not planned
  OutputLook Look;
  // Sharp, and the picture inside the border: the sharp scaling's plan,
  // for the whole output or for the picture's rectangle.
  OutputPlan Sharp;
  DrawingRows SharpRows;
  // The monitor, and the rectangles of the border.
  MonitorPlan Monitor;
  MonitorRows MonitorWork;
  // The border as last drawn (the sharp picture inside it).
  BorderColours Border{};
  std::vector<uint8_t> RowDrawn;
};

// Plans the drawing of an output of the given size in the look: true when
// it was planned anew (another size or look), so that what the output holds
// is to be forgotten.
bool PlanLookDrawing(LookDrawing& drawing, int width, int height, const OutputLook& look);

// Draws the refresh into the output as planned, as DrawRefresh does: only
// what changed since shown, the rows drawn appended to changed.
void DrawLook(LookDrawing& drawing, const BeamPalette& beam, const uint8_t* screen,
              uint32_t* output, size_t pitch, ShownPicture& shown,
              std::vector<OutputRows>& changed);

// The whole output as planned last, drawn afresh into output (width x
// height words); false when nothing was planned yet.
bool DrawLookCopy(LookDrawing& drawing, const BeamPalette& beam, const uint8_t* screen,
                  std::vector<uint32_t>& output, int& width, int& height);
