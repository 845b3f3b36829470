// The monitor's rows combined, in plain C++ and in vectors.
//
// The vectors hold each byte of a row in the top byte of a 16-bit lane of
// its own (unpacked beside a zero byte), v << 8, and every step of
// MonitorByte is then one exact 16-bit operation:
// - (v K >> 8) is the high half of the unsigned product (v << 8) K, for
//   any K up to 256;
// - the high half of (v << 8) (v << 8) is v v, whose top byte kept in place
//   is sq(v) << 8, ready for its own coefficient in the same way;
// - the sum s is at most 4 x 255, and s << 6 at most 65280;
// - ((s << 6) M) >> 16 is the high half of their product (or, with the
//   factors held 32 times larger, of 2s and 32 M: the same product);
// - that is at most 65280 M / 65536; with M below 2048 it is below 32768,
//   so the pack back to bytes, which saturates signed lanes, takes the
//   minimum with 255 itself; larger factors take the minimum first.
// A row's terms whose coefficients are all 0 are left out: they are 0.
//
// WebAssembly has no high half of a 16-bit product: its compiler makes
// one of two widening products and a shuffle, and a term would cost
// three operations. There the SSE4.1 vectors hold each byte at the
// bottom of its lane, v, as WebAssembly's own operations want: (v K >> 8)
// is the low half of the product (at most 255 x 256 = 65280) shifted
// right by 8, and so is sq(v); the sums and the rest are the same.
#include "host/monitor/monitor_combining.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define SCAPE_SSE41 __attribute__((target("sse4.1")))
#define SCAPE_AVX2 __attribute__((target("avx2")))
#elif SCAPE_HAS_SSE41_MONITOR
// WebAssembly is built with its SIMD throughout.
#include <smmintrin.h>
#define SCAPE_SSE41
#endif

namespace {

constexpr uint16_t DoubledBelow = 2048;  // factors held 32 times larger fit 16 bits

}  // namespace

void LayGrille(const MonitorPlan& plan, GrilleLanes& grille) {
  const std::vector<uint16_t>& mask = plan.Mask;
  grille.Doubled =
      std::all_of(mask.begin(), mask.end(), [](uint16_t m) { return m < DoubledBelow; });
  grille.Words = mask;
  if (grille.Doubled)
    for (uint16_t& m : grille.Words) m = static_cast<uint16_t>(m << 5);
  // Each eight: the factors of words 0, 1, 4, 5, then of words 2, 3, 6, 7
  // (AVX2 unpacks each 128-bit half apart).
  const size_t eights = grille.Words.size() / 32;
  grille.Eights.resize(eights * 32);
  for (size_t e = 0; e < eights; ++e)
    for (int i = 0; i < 8; ++i) {
      constexpr int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
      std::copy_n(&grille.Words[32 * e + 4 * static_cast<size_t>(order[i])], 4,
                  &grille.Eights[32 * e + 4 * static_cast<size_t>(i)]);
    }
}

void CombineWordsPortable(const CombinedRow& row, int from, int to) {
  const uint16_t* mask = row.Mask + 4 * from;
  for (int x = from; x < to; ++x, mask += 4) {
    const uint32_t wa = row.A[x], wb = row.B != nullptr ? row.B[x] : 0;
    uint32_t word = 0;
    for (int byte = 0; byte < 3; ++byte) {
      const int shift = 8 * byte;
      word |= uint32_t{MonitorByte((wa >> shift) & 0xFF, (wb >> shift) & 0xFF, row.Row, mask[byte])}
              << shift;
    }
    row.Out[x] = word;
  }
}

namespace {

// The terms of a row that are not 0 for all its bytes: which rows, with
// which coefficients. Two: a and b both; else the one there is, as a.
struct RowTerms {
  const uint32_t *A, *B;
  MonitorRow K;
  bool Two, Squares, None;
};

RowTerms TermsOf(const CombinedRow& row) {
  const MonitorRow& r = row.Row;
  const bool a = r.K1a != 0 || r.K2a != 0;
  const bool b = row.B != nullptr && (r.K1b != 0 || r.K2b != 0);
  RowTerms t{row.A, row.B, r, a && b, false, !a && !b};
  if (!a && b) {
    t.A = row.B;
    t.K.K1a = r.K1b, t.K.K2a = r.K2b;
  }
  t.Squares = t.K.K2a != 0 || (t.Two && t.K.K2b != 0);
  return t;
}

// A run's terms: b where it shows, squares where any row has some.
struct RunTerms {
  bool Two, Squares;
};

RunTerms TermsOf(const CombinedRun& run) {
  RunTerms t{run.B != nullptr, false};
  for (int i = 0; i < run.Count; ++i) {
    const MonitorRow& r = run.Rows[i];
    t.Squares = t.Squares || r.K2a != 0 || (t.Two && r.K2b != 0);
  }
  return t;
}

// The coefficients of a row that are not 0, as bits.
constexpr uint8_t UsesK1a = 1, UsesK2a = 2, UsesK1b = 4, UsesK2b = 8;
uint8_t Uses(const MonitorRow& r) {
  return static_cast<uint8_t>((r.K1a != 0 ? UsesK1a : 0) | (r.K2a != 0 ? UsesK2a : 0) |
                              (r.K1b != 0 ? UsesK1b : 0) | (r.K2b != 0 ? UsesK2b : 0));
}

}  // namespace

#if SCAPE_HAS_SSE41_MONITOR

namespace {

struct Coefficients128 {
  __m128i K1a, K2a, K1b, K2b;
};

// Where a lane holds its level: at the top (v << 8), or at the bottom (v)
// in WebAssembly.
#if defined(__EMSCRIPTEN__)
constexpr bool LevelsAtTop = false;
#else
constexpr bool LevelsAtTop = true;
#endif

// The levels of words 0, 1 (low) or 2, 3 (high) of four, a byte a lane.
SCAPE_SSE41 inline __m128i LevelsLow128(__m128i words) {
  const __m128i zero = _mm_setzero_si128();
  return LevelsAtTop ? _mm_unpacklo_epi8(zero, words) : _mm_unpacklo_epi8(words, zero);
}
SCAPE_SSE41 inline __m128i LevelsHigh128(__m128i words) {
  const __m128i zero = _mm_setzero_si128();
  return LevelsAtTop ? _mm_unpackhi_epi8(zero, words) : _mm_unpackhi_epi8(words, zero);
}

// (v K >> 8) for the levels v.
SCAPE_SSE41 inline __m128i Times128(__m128i levels, __m128i k) {
  if constexpr (LevelsAtTop) return _mm_mulhi_epu16(levels, k);
  return _mm_srli_epi16(_mm_mullo_epi16(levels, k), 8);
}

// sq(v) for the levels v, held as they are.
SCAPE_SSE41 inline __m128i Squares128(__m128i levels) {
  if constexpr (LevelsAtTop)
    return _mm_and_si128(_mm_mulhi_epu16(levels, levels), _mm_set1_epi16(-256));
  return _mm_srli_epi16(_mm_mullo_epi16(levels, levels), 8);
}

SCAPE_SSE41 inline Coefficients128 Broadcast128(const MonitorRow& r) {
  return {_mm_set1_epi16(static_cast<int16_t>(r.K1a)), _mm_set1_epi16(static_cast<int16_t>(r.K2a)),
          _mm_set1_epi16(static_cast<int16_t>(r.K1b)), _mm_set1_epi16(static_cast<int16_t>(r.K2b))};
}

// A term added to a run's row: its two halves times its coefficient.
SCAPE_SSE41 inline void AddTerm128(__m128i& low, __m128i& high, __m128i v_low, __m128i v_high,
                                   __m128i coefficient) {
  low = _mm_add_epi16(low, Times128(v_low, coefficient));
  high = _mm_add_epi16(high, Times128(v_high, coefficient));
}

SCAPE_SSE41 inline __m128i Load128(const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// One row's terms from its levels: (v K1 >> 8) and, with squares,
// (sq(v) K2 >> 8).
template <bool Squares>
SCAPE_SSE41 inline __m128i Terms128(__m128i levels, __m128i k1, __m128i k2) {
  __m128i s = Times128(levels, k1);
  if constexpr (Squares) s = _mm_add_epi16(s, Times128(Squares128(levels), k2));
  return s;
}

// The sums times the grille's factors, each at most 255 or else below
// 32768 (as the pack needs).
template <bool Doubled>
SCAPE_SSE41 inline __m128i Scaled128(__m128i s, __m128i m) {
  if constexpr (Doubled) return _mm_mulhi_epu16(_mm_add_epi16(s, s), m);
  return _mm_min_epu16(_mm_mulhi_epu16(_mm_slli_epi16(s, 6), m), _mm_set1_epi16(255));
}

// Four words from x: words x, x + 1 unpack low, x + 2, x + 3 high.
template <bool Squares, bool Two, bool Doubled>
SCAPE_SSE41 inline void Step128(const RowTerms& t, const Coefficients128& k, const uint16_t* grille,
                                uint32_t* out, int x) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.A + x));
  __m128i low = Terms128<Squares>(LevelsLow128(a), k.K1a, k.K2a);
  __m128i high = Terms128<Squares>(LevelsHigh128(a), k.K1a, k.K2a);
  if constexpr (Two) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.B + x));
    low = _mm_add_epi16(low, Terms128<Squares>(LevelsLow128(b), k.K1b, k.K2b));
    high = _mm_add_epi16(high, Terms128<Squares>(LevelsHigh128(b), k.K1b, k.K2b));
  }
  const uint16_t* m = grille + 4 * x;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                   _mm_packus_epi16(Scaled128<Doubled>(low, Load128(m)),
                                    Scaled128<Doubled>(high, Load128(m + 8))));
}

// Words from..width-1, four at a time; the last four overlap the ones
// before where they do not come out even (each word depends on its own
// column alone, so writing it twice is harmless). width >= 4.
template <bool Squares, bool Two, bool Doubled>
SCAPE_SSE41 void Combine128(const RowTerms& t, const GrilleLanes& grille, uint32_t* out, int from,
                            int width) {
  const Coefficients128 k = Broadcast128(t.K);
  const uint16_t* words = grille.Words.data();
  for (int x = from;; x += 4) {
    if (x + 4 > width) x = width - 4;
    Step128<Squares, Two, Doubled>(t, k, words, out, x);
    if (x + 4 == width) break;
  }
}

using Combining = void (*)(const RowTerms&, const GrilleLanes&, uint32_t*, int, int);

template <bool Squares, bool Two>
Combining Combine128For(bool doubled) {
  return doubled ? Combine128<Squares, Two, true> : Combine128<Squares, Two, false>;
}

Combining Combine128For(const RowTerms& t, bool doubled) {
  if (t.Squares)
    return t.Two ? Combine128For<true, true>(doubled) : Combine128For<true, false>(doubled);
  return t.Two ? Combine128For<false, true>(doubled) : Combine128For<false, false>(doubled);
}

// A run of rows, four words at a time, each step's rows unpacked once for
// all the run's rows.
template <bool Squares, bool Two, bool Doubled>
SCAPE_SSE41 void CombineRun128(const CombinedRun& run, int from, int width) {
  Coefficients128 k[MostCombinedRows];
  uint8_t uses[MostCombinedRows];
  for (int i = 0; i < run.Count; ++i) k[i] = Broadcast128(run.Rows[i]), uses[i] = Uses(run.Rows[i]);
  const __m128i zero = _mm_setzero_si128();
  const uint32_t *a = run.A, *b = run.B;
  const uint16_t* grille = run.Grille.Words.data();
  for (int x = from;; x += 4) {
    if (x + 4 > width) x = width - 4;
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i a_low = LevelsLow128(va), a_high = LevelsHigh128(va);
    __m128i b_low = zero, b_high = zero, a_low2 = zero, a_high2 = zero, b_low2 = zero,
            b_high2 = zero;
    if constexpr (Two) {
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      b_low = LevelsLow128(vb), b_high = LevelsHigh128(vb);
    }
    if constexpr (Squares) {
      a_low2 = Squares128(a_low), a_high2 = Squares128(a_high);
      b_low2 = Squares128(b_low), b_high2 = Squares128(b_high);
    }
    const __m128i m_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grille + 4 * x));
    const __m128i m_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grille + 4 * x + 8));
    uint32_t* out = run.Out + x;
    for (int i = 0; i < run.Count; ++i, out += run.Pitch) {
      // Each term the row has (the same ones block after block, which
      // the branches soon learn).
      __m128i low = zero, high = zero;
      if (uses[i] & UsesK1a) AddTerm128(low, high, a_low, a_high, k[i].K1a);
      if constexpr (Squares)
        if (uses[i] & UsesK2a) AddTerm128(low, high, a_low2, a_high2, k[i].K2a);
      if constexpr (Two) {
        if (uses[i] & UsesK1b) AddTerm128(low, high, b_low, b_high, k[i].K1b);
        if constexpr (Squares)
          if (uses[i] & UsesK2b) AddTerm128(low, high, b_low2, b_high2, k[i].K2b);
      }
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out),
          _mm_packus_epi16(Scaled128<Doubled>(low, m_low), Scaled128<Doubled>(high, m_high)));
    }
    if (x + 4 == width) break;
  }
}

using RunCombining = void (*)(const CombinedRun&, int, int);

template <bool Squares, bool Two>
RunCombining CombineRun128For(bool doubled) {
  return doubled ? CombineRun128<Squares, Two, true> : CombineRun128<Squares, Two, false>;
}

RunCombining CombineRun128For(const RunTerms& t, bool doubled) {
  if (t.Squares)
    return t.Two ? CombineRun128For<true, true>(doubled) : CombineRun128For<true, false>(doubled);
  return t.Two ? CombineRun128For<false, true>(doubled) : CombineRun128For<false, false>(doubled);
}

}  // namespace

SCAPE_SSE41 void CombineRunSse41(const CombinedRun& run, int width) {
  if (width < 4) {
    for (int i = 0; i < run.Count; ++i)
      CombineWordsPortable(
          {run.A, run.B, run.Rows[i], run.Mask, run.Grille, run.Out + i * run.Pitch}, 0, width);
    return;
  }
  CombineRun128For(TermsOf(run), run.Grille.Doubled)(run, 0, width);
}

SCAPE_SSE41 void CombineWordsSse41(const CombinedRow& row, int width) {
  if (width < 4) return CombineWordsPortable(row, 0, width);
  const RowTerms t = TermsOf(row);
  if (t.None) {
    std::fill_n(row.Out, width, 0u);
    return;
  }
  Combine128For(t, row.Grille.Doubled)(t, row.Grille, row.Out, 0, width);
}

#endif

#if SCAPE_HAS_AVX2_MONITOR

namespace {

struct Coefficients256 {
  __m256i K1a, K2a, K1b, K2b;
};

SCAPE_AVX2 inline Coefficients256 Broadcast256(const MonitorRow& r) {
  return {_mm256_set1_epi16(static_cast<int16_t>(r.K1a)),
          _mm256_set1_epi16(static_cast<int16_t>(r.K2a)),
          _mm256_set1_epi16(static_cast<int16_t>(r.K1b)),
          _mm256_set1_epi16(static_cast<int16_t>(r.K2b))};
}

// A term added to a run's row: its two halves times its coefficient.
SCAPE_AVX2 inline void AddTerm256(__m256i& low, __m256i& high, __m256i v_low, __m256i v_high,
                                  __m256i coefficient) {
  low = _mm256_add_epi16(low, _mm256_mulhi_epu16(v_low, coefficient));
  high = _mm256_add_epi16(high, _mm256_mulhi_epu16(v_high, coefficient));
}

SCAPE_AVX2 inline __m256i Load256(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

template <bool Squares>
SCAPE_AVX2 inline __m256i Terms256(__m256i top, __m256i k1, __m256i k2) {
  __m256i s = _mm256_mulhi_epu16(top, k1);
  if constexpr (Squares) {
    const __m256i square = _mm256_and_si256(_mm256_mulhi_epu16(top, top), _mm256_set1_epi16(-256));
    s = _mm256_add_epi16(s, _mm256_mulhi_epu16(square, k2));
  }
  return s;
}

template <bool Doubled>
SCAPE_AVX2 inline __m256i Scaled256(__m256i s, __m256i m) {
  if constexpr (Doubled) return _mm256_mulhi_epu16(_mm256_add_epi16(s, s), m);
  return _mm256_min_epu16(_mm256_mulhi_epu16(_mm256_slli_epi16(s, 6), m), _mm256_set1_epi16(255));
}

// Eight words at a time: each 128-bit half unpacks low (words 0, 1 and
// 4, 5) and high (2, 3 and 6, 7), and the pack puts them back in order.
// The words left over past the last eight, four at a time as SSE4.1 does.
template <bool Squares, bool Two, bool Doubled>
SCAPE_AVX2 void Combine256(const RowTerms& t, const GrilleLanes& grille, uint32_t* out, int width) {
  const Coefficients256 k = Broadcast256(t.K);
  const __m256i zero = _mm256_setzero_si256();
  const uint16_t* eights = grille.Eights.data();
  const int whole = width / 8 * 8;
  for (int x = 0; x < whole; x += 8, eights += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.A + x));
    __m256i low = Terms256<Squares>(_mm256_unpacklo_epi8(zero, a), k.K1a, k.K2a);
    __m256i high = Terms256<Squares>(_mm256_unpackhi_epi8(zero, a), k.K1a, k.K2a);
    if constexpr (Two) {
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.B + x));
      low = _mm256_add_epi16(low, Terms256<Squares>(_mm256_unpacklo_epi8(zero, b), k.K1b, k.K2b));
      high = _mm256_add_epi16(high, Terms256<Squares>(_mm256_unpackhi_epi8(zero, b), k.K1b, k.K2b));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_packus_epi16(Scaled256<Doubled>(low, Load256(eights)),
                                            Scaled256<Doubled>(high, Load256(eights + 16))));
  }
  if (whole < width) Combine128<Squares, Two, Doubled>(t, grille, out, whole, width);
}

using Combining256 = void (*)(const RowTerms&, const GrilleLanes&, uint32_t*, int);

template <bool Squares, bool Two>
Combining256 Combine256For(bool doubled) {
  return doubled ? Combine256<Squares, Two, true> : Combine256<Squares, Two, false>;
}

Combining256 Combine256For(const RowTerms& t, bool doubled) {
  if (t.Squares)
    return t.Two ? Combine256For<true, true>(doubled) : Combine256For<true, false>(doubled);
  return t.Two ? Combine256For<false, true>(doubled) : Combine256For<false, false>(doubled);
}

// A run of rows, eight words at a time, as CombineRun128 takes them four
// at a time; the words past the last eight by CombineRun128.
template <bool Squares, bool Two, bool Doubled>
SCAPE_AVX2 void CombineRun256(const CombinedRun& run, int width) {
  Coefficients256 k[MostCombinedRows];
  uint8_t uses[MostCombinedRows];
  for (int i = 0; i < run.Count; ++i) k[i] = Broadcast256(run.Rows[i]), uses[i] = Uses(run.Rows[i]);
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(-256);
  const uint32_t *a = run.A, *b = run.B;
  const uint16_t* eights = run.Grille.Eights.data();
  const int whole = width / 8 * 8;
  for (int x = 0; x < whole; x += 8, eights += 32) {
    const __m256i va = Load256(a + x);
    const __m256i a_low = _mm256_unpacklo_epi8(zero, va), a_high = _mm256_unpackhi_epi8(zero, va);
    __m256i b_low = zero, b_high = zero, a_low2 = zero, a_high2 = zero, b_low2 = zero,
            b_high2 = zero;
    if constexpr (Two) {
      const __m256i vb = Load256(b + x);
      b_low = _mm256_unpacklo_epi8(zero, vb), b_high = _mm256_unpackhi_epi8(zero, vb);
    }
    if constexpr (Squares) {
      a_low2 = _mm256_and_si256(_mm256_mulhi_epu16(a_low, a_low), top);
      a_high2 = _mm256_and_si256(_mm256_mulhi_epu16(a_high, a_high), top);
      b_low2 = _mm256_and_si256(_mm256_mulhi_epu16(b_low, b_low), top);
      b_high2 = _mm256_and_si256(_mm256_mulhi_epu16(b_high, b_high), top);
    }
    const __m256i m_low = Load256(eights), m_high = Load256(eights + 16);
    uint32_t* out = run.Out + x;
    for (int i = 0; i < run.Count; ++i, out += run.Pitch) {
      // Each term the row has (the same ones block after block, which
      // the branches soon learn).
      __m256i low = zero, high = zero;
      if (uses[i] & UsesK1a) AddTerm256(low, high, a_low, a_high, k[i].K1a);
      if constexpr (Squares)
        if (uses[i] & UsesK2a) AddTerm256(low, high, a_low2, a_high2, k[i].K2a);
      if constexpr (Two) {
        if (uses[i] & UsesK1b) AddTerm256(low, high, b_low, b_high, k[i].K1b);
        if constexpr (Squares)
          if (uses[i] & UsesK2b) AddTerm256(low, high, b_low2, b_high2, k[i].K2b);
      }
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(out),
          _mm256_packus_epi16(Scaled256<Doubled>(low, m_low), Scaled256<Doubled>(high, m_high)));
    }
  }
  if (whole < width) CombineRun128<Squares, Two, Doubled>(run, whole, width);
}

using RunCombining256 = void (*)(const CombinedRun&, int);

template <bool Squares, bool Two>
RunCombining256 CombineRun256For(bool doubled) {
  return doubled ? CombineRun256<Squares, Two, true> : CombineRun256<Squares, Two, false>;
}

RunCombining256 CombineRun256For(const RunTerms& t, bool doubled) {
  if (t.Squares)
    return t.Two ? CombineRun256For<true, true>(doubled) : CombineRun256For<true, false>(doubled);
  return t.Two ? CombineRun256For<false, true>(doubled) : CombineRun256For<false, false>(doubled);
}

}  // namespace

SCAPE_AVX2 void CombineRunAvx2(const CombinedRun& run, int width) {
  if (width < 8) return CombineRunSse41(run, width);
  CombineRun256For(TermsOf(run), run.Grille.Doubled)(run, width);
}

SCAPE_AVX2 void CombineWordsAvx2(const CombinedRow& row, int width) {
  if (width < 8) return CombineWordsSse41(row, width);
  const RowTerms t = TermsOf(row);
  if (t.None) {
    std::fill_n(row.Out, width, 0u);
    return;
  }
  Combine256For(t, row.Grille.Doubled)(t, row.Grille, row.Out, width);
}

#endif
