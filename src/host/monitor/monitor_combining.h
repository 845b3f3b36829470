// Combining an output row of the monitor from its one or two rows scaled
// across, word by word: plain C++, SSE4.1 and AVX2, each giving the bytes
// MonitorByte gives. Drawing (monitor_drawing.h) calls these; no one else
// needs to.
#pragma once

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

// AVX2: on x86-64, chosen at run time.
#if defined(__x86_64__)
#define SCAPE_HAS_AVX2_MONITOR 1
#else
#define SCAPE_HAS_AVX2_MONITOR 0
#endif

// The grille's factors laid out as the vectors read them, once a refresh.
// Where every factor is below 2048 (as planned, they are), each is held 32
// times larger, and the sum is doubled rather than shifted by 6: the
// product is the same, and an addition costs less than a shift.
struct GrilleLanes {
  bool Doubled = false;
  std::vector<uint16_t> Words;   // plan.Mask's order: 4 a word
  std::vector<uint16_t> Eights;  // by eights of words, as AVX2 unpacks them
};
void LayGrille(const MonitorPlan& plan, GrilleLanes& grille);

// What a row's combining reads: its two rows (b null when only a shows),
// the row's coefficients, and the grille's factors of its columns: 4 a
// word (plan.Mask) for the reference, laid out for the vectors.
struct CombinedRow {
  const uint32_t* A;
  const uint32_t* B;
  const MonitorRow& Row;
  const uint16_t* Mask;
  const GrilleLanes& Grille;
  uint32_t* Out;
};

// Words from..to-1 of the row, MonitorByte for every byte (the reference).
void CombineWordsPortable(const CombinedRow& row, int from, int to);

// Words 0..width-1 of the row. The squares are taken only where the row has
// a coefficient for them, and b only where it shows: a term left out is 0
// in MonitorByte too.
#if SCAPE_HAS_SSE41_MONITOR
void CombineWordsSse41(const CombinedRow& row, int width);
#endif
#if SCAPE_HAS_AVX2_MONITOR
void CombineWordsAvx2(const CombinedRow& row, int width);
#endif
