// The picture on the page's canvas, with the window's sharp scaling.
//
// The canvas's backing store is exactly the device pixels it covers (the
// page sizes it so: web/scape_page.js), so nothing the browser does scales
// it again. Each refresh is composed in the palette the beam found on each
// row (beam_palette.h) when the program presents it; the page paints the
// newest one at its own animation frames, so a refresh that the display
// never shows is never scaled, and a hidden page paints nothing.
//
// Painting scales the 320 x 200 picture into the 4:3 rectangle of the
// canvas as the window does (picture_scaling.h) and fills the border
// around it in palette entry 0 as the beam found it beside each row; with
// the overscan border chosen, the picture and its border take the
// monitor's raster (monitor_look.h), black beyond it. The monitor's own
// look (crt) is web_monitor.cpp's.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "host/monitor/monitor_look.h"
#include "host/picture/composed_scaling.h"
#include "host/picture/picture_scaling.h"
#include "host/web/web_host.h"
#include "platform.h"

namespace web_host {

std::vector<uint32_t> Picture(ScreenPixels);
BorderColours Border;

namespace {

bool TextShown;
bool Fresh;  // a refresh is composed that has not been painted

}  // namespace

void Present() {
  ComposeRefresh(Beam, VgaScreen, Picture.data(), ScreenWidth, Border);
  KeepRefreshForMonitor();
  SettleBeamPalette(Beam);
  if (TextShown) return;
  std::transform(Picture.begin(), Picture.end(), Picture.begin(), CanvasWord);
  Fresh = true;
  scape_page_refreshed();
}

void ShowText(bool text) {
  TextShown = text;
  scape_page_text_mode(text);
}

}  // namespace web_host

// ---- Painting, called by the page ----------------------------------------

namespace {

// A band of border rows of one colour: the raster's whole width, or its
// two sides beside the picture's rectangle.
struct BorderBand {
  int32_t Y, Height;
  uint32_t Colour;  // 0x00RRGGBB
  int32_t Sides;    // 1: beside the rectangle only
};

// What one paint gives the page, read by web/scape_page.js field by field:
// keep the order.
struct CanvasPaint {
  int32_t Changed;  // 0: the canvas already shows all this
  int32_t X, Y, Width, Height;
  const uint32_t* Pixels;  // Width x Height, the canvas's bytes
  int32_t Bands;
  // Where the border's bands lie: the whole canvas, or with the overscan
  // border the monitor's raster, black beyond it (Outside 1).
  int32_t RasterX, RasterY, RasterWidth, RasterHeight, Outside;
  std::array<BorderBand, ScreenHeight + 2> Band;
};

CanvasPaint Paint;
SharpScaler Scaler;
std::vector<uint32_t> Scaled;
int CanvasWidth = -1, CanvasHeight = -1;

// The sharp picture's place in a canvas: its layout, and the raster the
// border fills around it. Without the overscan border the raster is the
// whole canvas, as it always was; with it, the monitor's raster, the
// picture in the raster's 4:3 rectangle for the picture.
struct SharpPlace {
  PictureLayout Layout;
  int RasterX, RasterY, RasterWidth, RasterHeight;
};

SharpPlace SharpPlaceIn(int width, int height) {
  if (!web_host::Monitor.Border) return {LayOutPicture(width, height), 0, 0, width, height};
  const MonitorPlan& plan = web_host::MonitorPlanFor(width, height);
  PictureLayout layout = LayOutPicture(plan.PictureWidth, plan.PictureHeight);
  layout.X += plan.PictureX;
  layout.Y += plan.PictureY;
  return {layout, plan.X, plan.Y, plan.RasterWidth, plan.RasterHeight};
}

void AddBand(int y, int height, uint32_t colour, bool sides) {
  if (height <= 0) return;
  if (Paint.Bands > 0) {
    BorderBand& last = Paint.Band[static_cast<size_t>(Paint.Bands - 1)];
    if (last.Colour == colour && last.Sides == sides && last.Y + last.Height == y) {
      last.Height += height;
      return;
    }
  }
  Paint.Band[static_cast<size_t>(Paint.Bands++)] = {y, height, colour, sides};
}

// The border as the window draws it: above and below the rectangle in the
// colours of the refresh's start and end, beside its row y in that of the
// source row shown there; all of it within the raster.
void LayBorder(const PictureLayout& p, const BorderColours& border) {
  Paint.Bands = 0;
  AddBand(Paint.RasterY, p.Y - Paint.RasterY, border.Top, false);
  for (int y = 0; y < p.Height;) {
    const int row = SourceRowAt(y, p);
    int end = y + 1;
    while (end < p.Height && SourceRowAt(end, p) == row) ++end;
    AddBand(p.Y + y, end - y, border.Row[static_cast<size_t>(row)], true);
    y = end;
  }
  AddBand(p.Y + p.Height, Paint.RasterY + Paint.RasterHeight - p.Y - p.Height, border.Bottom,
          false);
}

// The monitor's look, drawn by the host over the whole canvas.
const CanvasPaint* PaintCrt(int width, int height) {
  const web_host::MonitorCanvas drawn = web_host::PaintMonitor(width, height, web_host::Fresh);
  web_host::Fresh = false;
  Paint.Changed = drawn.Changed ? 1 : 0;
  Paint.X = 0, Paint.Y = drawn.Y, Paint.Width = width, Paint.Height = drawn.Height;
  Paint.Pixels = drawn.Pixels;
  Paint.Bands = 0;
  Paint.RasterX = Paint.RasterY = 0, Paint.RasterWidth = width, Paint.RasterHeight = height;
  Paint.Outside = 0;
  return &Paint;
}

}  // namespace

void web_host::LookChanged() {
  CanvasWidth = CanvasHeight = -1;
  ForgetMonitorCanvas();
  Fresh = true;
}

// The newest refresh scaled for a canvas of width x height device pixels.
extern "C" EMSCRIPTEN_KEEPALIVE const CanvasPaint* scape_paint(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (web_host::Monitor.Crt) {
    CanvasWidth = CanvasHeight = -1;  // the sharp picture is planned again when chosen again
    return PaintCrt(width, height);
  }
  if (width != CanvasWidth || height != CanvasHeight) {
    CanvasWidth = width;
    CanvasHeight = height;
    const SharpPlace place = SharpPlaceIn(width, height);
    // Scaled into a buffer of the rectangle's own size: the border is
    // the page's to fill.
    PictureLayout inner = place.Layout;
    inner.X = inner.Y = 0;
    Scaler = PlanSharpScaler(inner);
    Scaled.assign(
        static_cast<size_t>(place.Layout.Width) * static_cast<size_t>(place.Layout.Height), 0);
    Paint.X = place.Layout.X;
    Paint.Y = place.Layout.Y;
    Paint.Width = place.Layout.Width;
    Paint.Height = place.Layout.Height;
    Paint.RasterX = place.RasterX, Paint.RasterY = place.RasterY;
    Paint.RasterWidth = place.RasterWidth, Paint.RasterHeight = place.RasterHeight;
    Paint.Outside = place.RasterWidth < width || place.RasterHeight < height ? 1 : 0;
    web_host::Fresh = true;
  }
  Paint.Changed = web_host::Fresh ? 1 : 0;
  if (!web_host::Fresh) return &Paint;
  web_host::Fresh = false;
  DrawScaledOutput(Scaler, web_host::Picture.data(), 0, 0, web_host::Border.Row.data(),
                   Scaled.data(), static_cast<size_t>(Paint.Width), Paint.Width, Paint.Height);
  // The blends of the scaling mix the red and blue bytes together and the
  // green apart, as they do in the window's words, and give the fourth
  // byte no value: it is made opaque here.
  for (uint32_t& w : Scaled) w |= web_host::Opaque;
  Paint.Pixels = Scaled.data();
  PictureLayout shown = Scaler.Layout;
  shown.X = Paint.X;
  shown.Y = Paint.Y;
  LayBorder(shown, web_host::Border);
  return &Paint;
}

// For a page that scales the picture itself (web/picture_gl.js): whether a
// refresh has come since it last asked, and the sharp layout in a canvas of
// width x height device pixels: X, Y, Width, Height, FactorX, FactorY, then
// the raster the border fills (X, Y, Width, Height; black beyond it).
extern "C" EMSCRIPTEN_KEEPALIVE int scape_take_refresh() {
  const bool fresh = web_host::Fresh;
  web_host::Fresh = false;
  return fresh ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const int32_t* scape_layout(int width, int height) {
  static int32_t words[10];
  const SharpPlace place = SharpPlaceIn(std::max(width, 1), std::max(height, 1));
  const PictureLayout& p = place.Layout;
  words[0] = p.X;
  words[1] = p.Y;
  words[2] = p.Width;
  words[3] = p.Height;
  words[4] = p.FactorX;
  words[5] = p.FactorY;
  words[6] = place.RasterX;
  words[7] = place.RasterY;
  words[8] = place.RasterWidth;
  words[9] = place.RasterHeight;
  return words;
}

// The newest refresh, for tests and for a page that scales it itself: its picture, 320 x 200 words
// in the canvas's bytes, and its border colours (0x00RRGGBB: above, below, then beside each row).
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* scape_picture() { return web_host::Picture.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE const BorderColours* scape_border() { return &web_host::Border; }
static_assert(sizeof(BorderColours) == 202 * 4, "the page reads the border as 202 words");

// ---- A recording's picture -------------------------------------------------

namespace {

SharpScaler RecordScaler;
std::vector<uint32_t> Recorded;
int RecordWidth = -1, RecordHeight = -1;

}  // namespace

// The newest refresh with the window's sharp scaling in a picture of
// width x height: R, G, B and an opaque byte, row after row. The page asks
// for an exact 4:3 size, which the picture's rectangle fills, so there is
// no border (at another size it fills the rest as on the canvas). A
// recording's frames are made at its own size whatever the canvas's is
// meanwhile, and the canvas's own paint is left as it was. With the
// monitor's look chosen, the frames have it too (and the overscan border
// when it is chosen), as the window's recordings do.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* scape_record_picture(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (web_host::Monitor.Crt) return web_host::RecordMonitor(width, height);
  if (width != RecordWidth || height != RecordHeight) {
    RecordWidth = width;
    RecordHeight = height;
    RecordScaler = PlanSharpScaler(LayOutPicture(width, height));
    Recorded.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  // The border in the picture's byte order, as it is kept in the
  // canvas's (0x00RRGGBB).
  using web_host::CanvasWord;
  const BorderColours& border = web_host::Border;
  std::array<uint32_t, ScreenHeight> rows;
  std::transform(border.Row.begin(), border.Row.end(), rows.begin(), CanvasWord);
  DrawScaledOutput(RecordScaler, web_host::Picture.data(), CanvasWord(border.Top),
                   CanvasWord(border.Bottom), rows.data(), Recorded.data(),
                   static_cast<size_t>(width), width, height);
  for (uint32_t& w : Recorded) w |= web_host::Opaque;
  return Recorded.data();
}
