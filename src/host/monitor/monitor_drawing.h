// Drawing the monitor's look of a refresh into an output (monitor_look.h
// says what it shows and with what arithmetic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/monitor/monitor_combining.h"
#include "host/monitor/monitor_look.h"
#include "host/pc/beam_palette.h"
#include "host/picture/picture_scaling.h"

// The ways to draw, each giving the same bytes: plain C++ that runs
// everywhere (the reference), SSE4.1 vectors (which the browser's build
// turns into WebAssembly's), AVX2 vectors, and AVX-512 ones for combining
// rows (through the grille and across as AVX2).
enum class MonitorPath { Portable, Sse41, Avx2, Avx512 };

bool MonitorPathAvailable(MonitorPath path);
MonitorPath FastestMonitorPath();

// One output row of the raster from the rows a and b scaled across, each
// plan.RasterWidth words (readable up to PaddedWords): MonitorByte for
// every byte. b may be null when row.B is NoComposedRow.
void CombineMonitorRow(const MonitorPlan& plan, const MonitorRow& row, const uint32_t* a,
                       const uint32_t* b, uint32_t* out, MonitorPath path);

// Composed rows scaled across and through the grille, kept for the output
// rows that show them: output rows run down the raster and show at most
// two rows at once, so two are kept.
struct MonitorAcross {
  std::vector<uint32_t> Words[2];
  GrilledRow Grilled[2];
  int Row[2] = {-1, -1};
  int LastUsed = 1;
};

// Working memory for drawing, reused from refresh to refresh.
struct MonitorRows {
  std::vector<uint32_t> Picture = std::vector<uint32_t>(ScreenPixels);  // the refresh composed
  BorderColours Border{};
  std::vector<uint32_t> Composed;  // one composed row, its border and padding
  MonitorAcross Across;
  std::vector<uint16_t> Grille;       // the grille's factors as the vectors read them
  std::vector<uint32_t> AcrossLanes;  // the columns as AVX2 reads them (monitor_across.h)
};

// Draws the refresh (screen: 320 x 200 bytes; beam: the refresh's
// palettes) into the output, width x height words of 0x00RRGGBB, pitch
// words apart, of the plan's size. As DrawRefresh: appends the runs of
// rows drawn anew to changed and updates shown; what is unchanged since
// shown is not drawn again.
void DrawMonitorRefresh(const MonitorPlan& plan, const BeamPalette& beam, const uint8_t* screen,
                        uint32_t* output, size_t pitch, ShownPicture& shown, MonitorRows& rows,
                        std::vector<OutputRows>& changed, MonitorPath path = FastestMonitorPath());
