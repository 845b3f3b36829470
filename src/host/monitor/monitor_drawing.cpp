/*
 * Draws one refresh of the emulated screen into the output, redrawing just the output rows whose
 * source rows or palette differ from what the shown state records. The refresh is composed into
 * colours, and each composed row that is needed is scaled across and put through the grille once,
 * then combined with its neighbour into the output rows that show them. The chosen path picks the
 * vector or portable routine at each step. Rows left alone keep their old pixels, so while shown
 * is valid the output must still hold what the previous call drew, under the same plan.
 */
#include "host/monitor/monitor_drawing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/monitor/monitor_across.h"
#include "host/monitor/monitor_combining.h"

namespace {

// Composed row r (ComposedTop, 1..200, ComposedBottom) with its border,
// into out (plan.ComposedWidth words).
void ComposeRow(const MonitorPlan& plan, const MonitorRows& rows, int r, uint32_t* out) {
  // Half of the extra width on each side; without a border this is 0 and both side fills below
  // write nothing.
  const int side = (plan.ComposedWidth - ScreenWidth) / 2;
  if (r == ComposedTop || r == ComposedBottom) {
    std::fill_n(out, plan.ComposedWidth, r == ComposedTop ? rows.Border.Top : rows.Border.Bottom);
    return;
  }
  const uint32_t border = rows.Border.Row[static_cast<size_t>(r - 1)];
  std::fill_n(out, side, border);
  std::memcpy(out + side, &rows.Picture[static_cast<size_t>(r - 1) * ScreenWidth],
              ScreenWidth * sizeof(uint32_t));
  std::fill_n(out + side + ScreenWidth, side, border);
}

// The grille's factors as the path reads them: plan.Mask for the
// reference, laid out for the vectors.
struct Grille {
  // Not owned: points into plan.Mask or into the vector given to GrilleFor, which must outlive
  // this and keep its size.
  const uint16_t* Factors;
  bool Squares;  // some row has a coefficient for them
};

// AVX-512 shares the AVX2 routine here; it has one of its own just for combining.
void GrillRow(const uint32_t* words, int width, const Grille& grille, GrilledRow& out,
              MonitorPath path) {
  switch (path) {
#if SCAPE_HAS_AVX2_MONITOR
    case MonitorPath::Avx2:
    case MonitorPath::Avx512: return GrillAvx2(words, width, grille.Factors, grille.Squares, out);
#endif
#if SCAPE_HAS_SSE41_MONITOR
    case MonitorPath::Sse41: return GrillSse41(words, width, grille.Factors, grille.Squares, out);
#endif
    default: return GrillPortable(words, width, grille.Factors, grille.Squares, out);
  }
}

void CombineRun(const CombinedRun& run, int width, MonitorPath path) {
  switch (path) {
#if SCAPE_HAS_AVX512_MONITOR
    case MonitorPath::Avx512: return CombineRunAvx512(run, width);
#endif
#if SCAPE_HAS_AVX2_MONITOR
    case MonitorPath::Avx2: return CombineRunAvx2(run, width);
#endif
#if SCAPE_HAS_SSE41_MONITOR
    case MonitorPath::Sse41: return CombineRunSse41(run, width);
#endif
    default: return CombineRunPortable(run, width);
  }
}

Grille GrilleFor(const MonitorPlan& plan, std::vector<uint16_t>& laid, bool squares,
                 MonitorPath path) {
  if (path == MonitorPath::Portable) return {plan.Mask.data(), squares};
  LayGrille(plan, laid);
  return {laid.data(), squares};
}

// Composed row r scaled across and through the grille: kept, or else made
// over the one not used last.
const GrilledRow* AcrossRow(const MonitorPlan& plan, MonitorRows& rows, int r, const Grille& grille,
                            MonitorPath path) {
  MonitorAcross& across = rows.Across;
  for (int i = 0; i < 2; ++i)
    if (across.Row[i] == r) {
      across.LastUsed = i;
      return &across.Grilled[i];
    }
  // Replacing the slot not used last keeps the row fetched just before: a caller may fetch A, then
  // B, and still use the pointer to A. A third fetch may overwrite it.
  const int i = 1 - across.LastUsed;
  across.LastUsed = i;
  across.Row[i] = r;
  ComposeRow(plan, rows, r, rows.Composed.data());
  uint32_t* words = across.Words[i].data();
  // Lanes laid by DrawMonitorRefresh select the AVX2 scaler; with none, the general scaling runs,
  // held to its portable form on the reference path.
  if (rows.AcrossLanes.empty())
    ScaleAcross(plan.Across, rows.Composed.data(), words,
                path == MonitorPath::Portable ? DrawingPath::Portable : FastestPath());
  else
    ScaleMonitorAcross(plan.Across, rows.AcrossLanes, rows.Composed.data(), words);
  GrillRow(words, plan.RasterWidth, grille, across.Grilled[i], path);
  return &across.Grilled[i];
}

}  // namespace

bool MonitorPathAvailable(MonitorPath path) {
  switch (path) {
    case MonitorPath::Portable: return true;
    case MonitorPath::Sse41:
#if SCAPE_HAS_SSE41_MONITOR && defined(__x86_64__)
      return __builtin_cpu_supports("sse4.1");
#else
      // Without a run-time probe, the answer is whether the build itself has the vectors.
      return SCAPE_HAS_SSE41_MONITOR;
#endif
    case MonitorPath::Avx2:
#if SCAPE_HAS_AVX2_MONITOR
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case MonitorPath::Avx512:
#if SCAPE_HAS_AVX512_MONITOR
      // AVX2 is asked for too because this path grills its rows with GrillAvx2.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw");
#else
      return false;
#endif
  }
  return false;
}

MonitorPath FastestMonitorPath() {
  // Probed once, on the first call, from the widest vectors down; later calls reuse the answer.
  static const MonitorPath fastest = [] {
    for (const MonitorPath path : {MonitorPath::Avx512, MonitorPath::Avx2, MonitorPath::Sse41})
      if (MonitorPathAvailable(path)) return path;
    return MonitorPath::Portable;
  }();
  return fastest;
}

void CombineMonitorRow(const MonitorPlan& plan, const MonitorRow& row, const uint32_t* a,
                       const uint32_t* b, uint32_t* out, MonitorPath path) {
  std::vector<uint16_t> laid;
  const Grille grille = GrilleFor(plan, laid, row.K2a != 0 || row.K2b != 0, path);
  GrilledRow ga, gb;
  GrillRow(a, plan.RasterWidth, grille, ga, path);
  if (b != nullptr) GrillRow(b, plan.RasterWidth, grille, gb, path);
  // With a run of one row the pitch is never stepped by, so 0 does.
  CombineRun({&ga, b != nullptr ? &gb : nullptr, &row, 1, out, 0}, plan.RasterWidth, path);
}

void DrawMonitorRefresh(const MonitorPlan& plan, const BeamPalette& beam, const uint8_t* screen,
                        uint32_t* output, size_t pitch, ShownPicture& shown, MonitorRows& rows,
                        std::vector<OutputRows>& changed, MonitorPath path) {
  // Equal screen bytes mean equal colours only if neither refresh changed its palette midway and
  // both began with the same one.
  const bool palette_kept =
      shown.Valid && !shown.PaletteWritten && beam.Writes.empty() && beam.AtStart == shown.Palette;
  // Which composed rows are not as last drawn: the border's whenever the
  // palette may have changed, a picture row also when its bytes did.
  std::array<bool, ComposedRows> row_new;
  row_new.fill(!palette_kept);
  if (palette_kept)
    for (int y = 0; y < ScreenHeight; ++y) {
      // Composed row 0 is the top border, so screen row y is composed row y + 1.
      const size_t at = static_cast<size_t>(y) * ScreenWidth;
      row_new[static_cast<size_t>(1 + y)] =
          std::memcmp(screen + at, shown.Screen.data() + at, ScreenWidth) != 0;
    }

  ComposeRefresh(beam, screen, rows.Picture.data(), ScreenWidth, rows.Border);
  rows.Composed.resize(static_cast<size_t>(plan.ComposedWidth) + 8);
  // Room for eight words per block of the scaler and for the padded width the grille routines
  // read.
  const size_t across_words = std::max<size_t>(
      {plan.Across.Blocks.size() * 8, static_cast<size_t>(PaddedWords(plan.RasterWidth)), 8});
  for (int i = 0; i < 2; ++i) {
    rows.Across.Words[i].resize(across_words);
    // Rows kept from the last refresh hold its colours, so both slots are emptied before any
    // lookup.
    rows.Across.Row[i] = -1;
  }
  rows.Across.LastUsed = 1;
  // One grilled row serves many output rows, so its squares are made if any row of the plan needs
  // them.
  const bool squares = std::any_of(plan.Rows.begin(), plan.Rows.end(),
                                   [](const MonitorRow& r) { return r.K2a != 0 || r.K2b != 0; });
  const Grille grille = GrilleFor(plan, rows.Grille, squares, path);
  // AVX2 scales across itself; the other paths as the sharp scaling does.
  rows.AcrossLanes.clear();
  if ((path == MonitorPath::Avx2 || path == MonitorPath::Avx512) && MonitorAcrossAvailable())
    LayAcross(plan.Across, rows.AcrossLanes);

  int run_start = -1;
  // Joins drawn rows into runs: rows 3, 4 and 5 drawn and row 6 not gives {3, 3}, appended when
  // row 6 is reported.
  const auto report = [&](bool drawn, int y) {
    if (drawn && run_start < 0) run_start = y;
    if (!drawn && run_start >= 0) {
      changed.push_back({run_start, y - run_start});
      run_start = -1;
    }
  };
  const int left = std::clamp(plan.X, 0, plan.Width);
  const int right = std::clamp(plan.X + plan.RasterWidth, left, plan.Width);
  int combined_to = 0;  // the raster's rows up to here are drawn
  uint32_t* out = output;
  for (int y = 0; y < plan.Height; ++y, out += pitch) {
    const int inside = y - plan.Y;
    if (inside < 0 || inside >= plan.RasterHeight) {
      // Black outside the raster, drawn once.
      if (!shown.Valid) std::fill_n(out, plan.Width, 0u);
      report(!shown.Valid, y);
      continue;
    }
    if (!shown.Valid) {
      std::fill_n(out, left, 0u);
      std::fill(out + right, out + plan.Width, 0u);
    }
    const MonitorRow& row = plan.Rows[static_cast<size_t>(inside)];
    // Depends on A and B alone once shown is valid, so all rows of a combined run get the same
    // answer. A row showing no composed row is drawn just the first time.
    const bool drawn = !shown.Valid || (row.A != NoComposedRow && row_new[row.A]) ||
                       (row.B != NoComposedRow && row_new[row.B]);
    if (drawn && row.A == NoComposedRow) {
      std::fill(out + left, out + right, 0u);
    } else if (drawn && inside >= combined_to) {
      // This row and those after it that show the same two rows.
      const GrilledRow* a = AcrossRow(plan, rows, row.A, grille, path);
      const GrilledRow* b =
          row.B == NoComposedRow ? nullptr : AcrossRow(plan, rows, row.B, grille, path);
      combined_to = inside + 1;
      while (combined_to < plan.RasterHeight && combined_to - inside < MostCombinedRows &&
             plan.Rows[static_cast<size_t>(combined_to)].A == row.A &&
             plan.Rows[static_cast<size_t>(combined_to)].B == row.B)
        ++combined_to;
      // Writes the whole run at once. If rows 10 to 13 share A and B, combined_to becomes 14, and
      // rows 11 to 13 skip the combining but are still reported as drawn.
      CombineRun({a, b, &row, combined_to - inside, out + left, pitch}, plan.RasterWidth, path);
    }
    report(drawn, y);
  }
  // Closes a run that reaches the bottom row, which no undrawn row has ended.
  report(false, plan.Height);

  // Recorded after the comparisons above, which need the previous refresh's bytes and palette.
  std::memcpy(shown.Screen.data(), screen, ScreenPixels);
  shown.Palette = beam.AtStart;
  shown.PaletteWritten = !beam.Writes.empty();
  shown.Valid = true;
}
