// The monitor's look on the page (host/monitor): the page's choice of
// sharp or crt and of the overscan border, and what each way of painting
// needs for it.
//
// On a 2D canvas the host draws the crt picture itself, with
// DrawMonitorRefresh at the canvas's device pixels, from the refresh as the
// program presented it: its screen bytes and the palettes the beam found,
// kept at Present. With WebGL2 the page's shader (web/picture_gl.js) does
// the same arithmetic for each device pixel from the plan and the refresh's
// composed rows, which the host gives it here.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/monitor/monitor_drawing.h"
#include "host/monitor/monitor_look.h"
#include "host/web/web_host.h"
#include "platform.h"

namespace web_host {

MonitorChoice Monitor;

namespace {

// The refresh as the program presented it, for DrawMonitorRefresh.
std::vector<uint8_t> KeptScreen(ScreenPixels);
BeamPalette KeptBeam;

MonitorPlan Plan;
bool Planned;

// The 2D canvas's picture: as drawn (0x00RRGGBB, kept so that only what
// changes is drawn again) and in the canvas's bytes.
std::vector<uint32_t> Drawn, Painted;
int DrawnWidth = -1, DrawnHeight = -1;
bool DrawnBorder;
ShownPicture Shown;
MonitorRows Rows;
std::vector<OutputRows> Changed;

}  // namespace

const MonitorPlan& MonitorPlanFor(int width, int height) {
  if (!Planned || Plan.Width != width || Plan.Height != height || Plan.Border != Monitor.Border) {
    Plan = PlanMonitor(width, height, Monitor.Border);
    Planned = true;
  }
  return Plan;
}

void KeepRefreshForMonitor() {
  std::memcpy(KeptScreen.data(), VgaScreen, ScreenPixels);
  KeptBeam.AtStart = Beam.AtStart;
  KeptBeam.Writes.assign(Beam.Writes.begin(), Beam.Writes.end());
}

void ForgetMonitorCanvas() { Shown.Valid = false; }

MonitorCanvas PaintMonitor(int width, int height, bool fresh) {
  const MonitorPlan& plan = MonitorPlanFor(width, height);
  if (width != DrawnWidth || height != DrawnHeight || Monitor.Border != DrawnBorder) {
    DrawnWidth = width, DrawnHeight = height, DrawnBorder = Monitor.Border;
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    Drawn.assign(words, 0);
    Painted.assign(words, Opaque);
    Shown.Valid = false;
  }
  if (!fresh && Shown.Valid) return {};
  Changed.clear();
  DrawMonitorRefresh(plan, KeptBeam, KeptScreen.data(), Drawn.data(), static_cast<size_t>(width),
                     Shown, Rows, Changed);
  if (Changed.empty()) return {};
  // The runs come top to bottom: the canvas is given the rows from the
  // first run's to the last's.
  const int first = Changed.front().First;
  const int end = Changed.back().First + Changed.back().Count;
  for (const OutputRows& run : Changed) {
    const size_t from = static_cast<size_t>(run.First) * static_cast<size_t>(width);
    const size_t to = from + static_cast<size_t>(run.Count) * static_cast<size_t>(width);
    std::transform(Drawn.begin() + static_cast<ptrdiff_t>(from),
                   Drawn.begin() + static_cast<ptrdiff_t>(to),
                   Painted.begin() + static_cast<ptrdiff_t>(from), CanvasWord);
  }
  return {true, first, end - first,
          Painted.data() + static_cast<size_t>(first) * static_cast<size_t>(width)};
}

namespace {

// A recording's frames: planned for its own size, drawn apart from the
// canvas's.
MonitorPlan RecordPlan;
std::vector<uint32_t> RecordDrawn, RecordPainted;
ShownPicture RecordShown;
MonitorRows RecordRows;
std::vector<OutputRows> RecordChanged;

}  // namespace

const uint32_t* RecordMonitor(int width, int height) {
  if (RecordPlan.Width != width || RecordPlan.Height != height ||
      RecordPlan.Border != Monitor.Border || RecordDrawn.empty()) {
    RecordPlan = PlanMonitor(width, height, Monitor.Border);
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    RecordDrawn.assign(words, 0);
    RecordPainted.assign(words, Opaque);
    RecordShown.Valid = false;
  }
  RecordChanged.clear();
  DrawMonitorRefresh(RecordPlan, KeptBeam, KeptScreen.data(), RecordDrawn.data(),
                     static_cast<size_t>(width), RecordShown, RecordRows, RecordChanged);
  for (const OutputRows& run : RecordChanged) {
    const size_t from = static_cast<size_t>(run.First) * static_cast<size_t>(width);
    const size_t to = from + static_cast<size_t>(run.Count) * static_cast<size_t>(width);
    std::transform(RecordDrawn.begin() + static_cast<ptrdiff_t>(from),
                   RecordDrawn.begin() + static_cast<ptrdiff_t>(to),
                   RecordPainted.begin() + static_cast<ptrdiff_t>(from), CanvasWord);
  }
  return RecordPainted.data();
}

}  // namespace web_host

// ---- Called by the page ----------------------------------------------------

// The page's choice: crt (1) or sharp (0), the overscan border or not.
// The canvas is painted anew at its next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void scape_set_monitor(int crt, int border) {
  web_host::Monitor = {crt != 0, border != 0};
  web_host::LookChanged();
}

// How the host draws the monitor's look here: 0 plain C++, 1 SSE4.1 (in
// WebAssembly, its SIMD), 2 AVX2.
extern "C" EMSCRIPTEN_KEEPALIVE int scape_monitor_path() {
  return static_cast<int>(FastestMonitorPath());
}
static_assert(static_cast<int>(MonitorPath::Sse41) == 1, "the page names the paths by number");

namespace {

// What the shader needs of the plan, as textures of integers: the raster's
// place; per raster row A, B, K1a, K2a (a first texel) and K1b, K2b (a
// second, one texture row below); per raster column the across taps First,
// Second, Weight and the grille's factors for blue, green and red.
// Read by web/picture_gl.js field by field: keep the order.
struct MonitorTextures {
  int32_t X, Y, RasterWidth, RasterHeight;
  int32_t Offset;           // where composed word 0 is in a row of the composed texture
  const int16_t* Rows;      // RasterHeight x 2 texels of 4
  const uint16_t* Columns;  // RasterWidth x 2 texels of 4
};

MonitorTextures Textures;
std::vector<int16_t> RowTexels;
std::vector<uint16_t> ColumnTexels;
int TexturesWidth = -1, TexturesHeight = -1;
bool TexturesBorder;

// The composed rows as the shader reads them: 202 rows of 328 words in the
// canvas's bytes, each row's 4 border words, its 320 pixels and 4 more.
constexpr int ComposedTextureWidth = ScreenWidth + OverscanDots;
std::vector<uint32_t> ComposedTexels(static_cast<size_t>(ComposedTextureWidth) * ComposedRows);

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const MonitorTextures* scape_monitor_plan(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const MonitorPlan& plan = web_host::MonitorPlanFor(width, height);
  if (TexturesWidth == width && TexturesHeight == height && TexturesBorder == plan.Border)
    return &Textures;
  TexturesWidth = width, TexturesHeight = height, TexturesBorder = plan.Border;
  const size_t rows = static_cast<size_t>(plan.RasterHeight);
  RowTexels.assign(rows * 8, 0);
  for (size_t y = 0; y < rows; ++y) {
    const MonitorRow& r = plan.Rows[y];
    int16_t* first = &RowTexels[4 * y];
    int16_t* second = &RowTexels[4 * (rows + y)];
    first[0] = r.A, first[1] = r.B;
    first[2] = static_cast<int16_t>(r.K1a), first[3] = static_cast<int16_t>(r.K2a);
    second[0] = static_cast<int16_t>(r.K1b), second[1] = static_cast<int16_t>(r.K2b);
  }
  const size_t columns = static_cast<size_t>(plan.RasterWidth);
  ColumnTexels.assign(columns * 8, 0);
  for (size_t x = 0; x < columns; ++x) {
    const AxisTap& t = plan.Across.Columns[x];
    uint16_t* first = &ColumnTexels[4 * x];
    uint16_t* second = &ColumnTexels[4 * (columns + x)];
    first[0] = t.First, first[1] = t.Second, first[2] = t.Weight;
    std::copy_n(&plan.Mask[4 * x], 3, second);
  }
  Textures = {plan.X,
              plan.Y,
              plan.RasterWidth,
              plan.RasterHeight,
              (ComposedTextureWidth - plan.ComposedWidth) / 2,
              RowTexels.data(),
              ColumnTexels.data()};
  return &Textures;
}

// The newest refresh's composed rows: the border above (row 0), each
// picture row with the border beside it (1..200), the border below (201).
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* scape_monitor_composed() {
  using web_host::CanvasWord;
  const BorderColours& border = web_host::Border;
  const int side = OverscanDots / 2;
  uint32_t* row = ComposedTexels.data();
  std::fill_n(row, ComposedTextureWidth, CanvasWord(border.Top));
  for (int y = 0; y < ScreenHeight; ++y) {
    row += ComposedTextureWidth;
    const uint32_t beside = CanvasWord(border.Row[static_cast<size_t>(y)]);
    std::fill_n(row, side, beside);
    std::copy_n(&web_host::Picture[static_cast<size_t>(y) * ScreenWidth], ScreenWidth, row + side);
    std::fill_n(row + side + ScreenWidth, side, beside);
  }
  row += ComposedTextureWidth;
  std::fill_n(row, ComposedTextureWidth, CanvasWord(border.Bottom));
  return ComposedTexels.data();
}
