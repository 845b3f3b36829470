// The monitor's rows through the grille and combined, word by word: plain
// C++, SSE4.1 and AVX2, each giving the bytes MonitorByte gives. Drawing
// (monitor_drawing.h) calls these; no one else needs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/monitor/monitor_look.h"

// SSE4.1: on x86-64, chosen at run time; and in WebAssembly built with its
// SIMD, whose compiler carries the SSE4.1 operations over to it.
#if defined(__x86_64__) || (defined(__wasm_simd128__) && defined(__SSE4_1__))
#define SCAPE_HAS_SSE41_MONITOR 1
#else
#define SCAPE_HAS_SSE41_MONITOR 0
#endif

// AVX2 and AVX-512 (its byte and word operations, BW): on x86-64, chosen
// at run time.
#if defined(__x86_64__)
#define SCAPE_HAS_AVX2_MONITOR 1
#define SCAPE_HAS_AVX512_MONITOR 1
#else
#define SCAPE_HAS_AVX2_MONITOR 0
#define SCAPE_HAS_AVX512_MONITOR 0
#endif

// The words of a row as the vectors take them: rows through the grille are
// padded to whole eights.
constexpr int PaddedWords(int width) { return (width + 7) / 8 * 8; }

// The grille's factors as the vectors read them: each 16 times larger
// (which MostGrilleFactor keeps below 32768, as the rounded products
// need), in plan.Mask's order, 4 a word, padded with 0 to whole eights of
// words.
void LayGrille(const MonitorPlan& plan, std::vector<uint16_t>& grille);

// A composed row scaled across and through the grille: for each word, its
// four bytes' grilled levels g(v) side by side (blue, green, red and the
// unused byte's 0) in 16-bit lanes; and where rows have coefficients for
// squares, g(sq(v)) the same way. Each row scaled across is grilled once,
// for all the output rows that show it.
struct GrilledRow {
  std::vector<uint16_t> Levels, Squares;
};

// Words 0..width-1 of a row scaled across (readable up to PaddedWords)
// into out, which is made PaddedWords(width) words long; the squares too
// if squares is set. The portable path reads plan.Mask's factors, the
// vectors the laid ones.
void GrillPortable(const uint32_t* words, int width, const uint16_t* mask, bool squares,
                   GrilledRow& out);
#if SCAPE_HAS_SSE41_MONITOR
void GrillSse41(const uint32_t* words, int width, const uint16_t* grille, bool squares,
                GrilledRow& out);
#endif
#if SCAPE_HAS_AVX2_MONITOR
void GrillAvx2(const uint32_t* words, int width, const uint16_t* grille, bool squares,
               GrilledRow& out);
#endif

// Output rows one after another that show the same one or two rows, each
// with its own coefficients (Rows[0..Count-1]), into Out, Out + Pitch, ...:
// the rows are read once for all of them. B is null where only A shows;
// the squares are read only where some row of the run has a coefficient
// for them. Count is at most MostCombinedRows.
constexpr int MostCombinedRows = 8;
struct CombinedRun {
  const GrilledRow* A;
  const GrilledRow* B;
  const MonitorRow* Rows;
  int Count;
  uint32_t* Out;
  size_t Pitch;
};

// Words 0..width-1 of each row of the run.
void CombineRunPortable(const CombinedRun& run, int width);
#if SCAPE_HAS_SSE41_MONITOR
void CombineRunSse41(const CombinedRun& run, int width);
#endif
#if SCAPE_HAS_AVX2_MONITOR
void CombineRunAvx2(const CombinedRun& run, int width);
#endif
#if SCAPE_HAS_AVX512_MONITOR
void CombineRunAvx512(const CombinedRun& run, int width);
#endif
