// The monitor's rows through the grille and combined, in plain C++ and in
// vectors.
//
// Each product of MonitorByte is a rounded one of two 16-bit values below
// 32768, (x y + 2^14) >> 15: one operation on x86-64 (the rounding high
// half, pmulhrsw) and in WebAssembly (its Q15 product, which differs only
// for -32768 times -32768, never met here). So every step is one exact
// 16-bit operation:
// - through the grille, a level v (0..255) is held as 128 v and the factor
//   as 16 M; sq(v) is the low half of v v (at most 65025) shifted right by 8;
// - combining, each term is a product of a grilled level and 128 K (or
//   32767);
// - each term is at most 32625, so two add up within 16 bits, and where
//   four may not, the saturating sum is still at least 1023 << 6, which
//   gives 255 as the whole sum does;
// - (s >> 6) is at most 1023, and the pack back to bytes, which saturates
//   signed lanes, takes the minimum with 255 itself.
#include "host/monitor/monitor_combining.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define SCAPE_SSE41 __attribute__((target("sse4.1")))
#define SCAPE_AVX2 __attribute__((target("avx2")))
#define SCAPE_AVX512 __attribute__((target("avx512bw")))
#elif SCAPE_HAS_SSE41_MONITOR
// WebAssembly is built with its SIMD throughout.
#include <smmintrin.h>
#define SCAPE_SSE41
#endif

void LayGrille(const MonitorPlan& plan, std::vector<uint16_t>& grille) {
  grille.assign(4 * static_cast<size_t>(PaddedWords(plan.RasterWidth)), 0);
  for (size_t i = 0; i < plan.Mask.size(); ++i)
    grille[i] = static_cast<uint16_t>(std::min(plan.Mask[i], MostGrilleFactor) << 4);
}

namespace {

void Size(GrilledRow& out, int width, bool squares) {
  const size_t lanes = 4 * static_cast<size_t>(PaddedWords(width));
  out.Levels.resize(lanes);
  if (squares) out.Squares.resize(lanes);
}

// The coefficients of a run's rows: which terms any row has.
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

}  // namespace

void GrillPortable(const uint32_t* words, int width, const uint16_t* mask, bool squares,
                   GrilledRow& out) {
  Size(out, width, squares);
  std::fill(out.Levels.begin(), out.Levels.end(), 0);
  if (squares) std::fill(out.Squares.begin(), out.Squares.end(), 0);
  for (int x = 0; x < width; ++x)
    for (int byte = 0; byte < 4; ++byte) {
      const size_t lane = 4 * static_cast<size_t>(x) + static_cast<size_t>(byte);
      const uint32_t v = (words[x] >> (8 * byte)) & 0xFF;
      out.Levels[lane] = GrilledLevel(v, mask[lane]);
      if (squares) out.Squares[lane] = GrilledLevel(SquareLevel(v), mask[lane]);
    }
}

namespace {

template <bool Two, bool Squares>
void CombinePortable(const CombinedRun& run, int width) {
  const GrilledRow &a = *run.A, &b = Two ? *run.B : *run.A;
  for (int i = 0; i < run.Count; ++i) {
    const MonitorRow& k = run.Rows[i];
    uint32_t* out = run.Out + static_cast<size_t>(i) * run.Pitch;
    for (int x = 0; x < width; ++x) {
      uint32_t word = 0;
      for (int byte = 0; byte < 3; ++byte) {
        const size_t lane = 4 * static_cast<size_t>(x) + static_cast<size_t>(byte);
        uint32_t s = MonitorTerm(a.Levels[lane], k.K1a);
        if constexpr (Squares) s += MonitorTerm(a.Squares[lane], k.K2a);
        if constexpr (Two) {
          s += MonitorTerm(b.Levels[lane], k.K1b);
          if constexpr (Squares) s += MonitorTerm(b.Squares[lane], k.K2b);
        }
        word |= std::min(s >> 6, 255u) << (8 * byte);
      }
      out[x] = word;
    }
  }
}

}  // namespace

void CombineRunPortable(const CombinedRun& run, int width) {
  const RunTerms t = TermsOf(run);
  if (t.Squares)
    return t.Two ? CombinePortable<true, true>(run, width)
                 : CombinePortable<false, true>(run, width);
  t.Two ? CombinePortable<true, false>(run, width) : CombinePortable<false, false>(run, width);
}

#if SCAPE_HAS_SSE41_MONITOR

namespace {

SCAPE_SSE41 inline __m128i Load128(const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}
SCAPE_SSE41 inline void Store128(void* at, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(at), v);
}

// A row's coefficients as the terms take them, 128 K.
struct Coefficients128 {
  __m128i K1a, K2a, K1b, K2b;
};

SCAPE_SSE41 inline __m128i Times128(uint16_t k) {
  return _mm_set1_epi16(static_cast<int16_t>(CoefficientInQ15(k)));
}

// The rounded products of the lanes, (x y + 2^14) >> 15.
SCAPE_SSE41 inline __m128i Rounded128(__m128i x, __m128i y) {
#if defined(__EMSCRIPTEN__)
  return (__m128i)__builtin_wasm_q15mulr_sat_s_i16x8((__i16x8)x, (__i16x8)y);
#else
  return _mm_mulhrs_epi16(x, y);
#endif
}

SCAPE_SSE41 inline Coefficients128 Broadcast128(const MonitorRow& r) {
  return {Times128(r.K1a), Times128(r.K2a), Times128(r.K1b), Times128(r.K2b)};
}

// Eight lanes of a row through the grille: a word's levels, or a run's.
struct Lanes128 {
  __m128i Levels, Squares;
};

template <bool Squares>
SCAPE_SSE41 inline Lanes128 LoadLanes128(const GrilledRow& row, size_t lane) {
  Lanes128 l{Load128(&row.Levels[lane]), _mm_setzero_si128()};
  if constexpr (Squares) l.Squares = Load128(&row.Squares[lane]);
  return l;
}

template <bool Squares>
SCAPE_SSE41 inline __m128i Terms128(const Lanes128& l, __m128i k1, __m128i k2) {
  __m128i s = Rounded128(l.Levels, k1);
  if constexpr (Squares) s = _mm_adds_epu16(s, Rounded128(l.Squares, k2));
  return s;
}

// Words from..width-1 of each of the run's rows, four at a time; the last
// four overlap the ones before where they do not come out even (each word
// depends on its own column alone, so writing it twice is harmless).
// width >= 4.
template <bool Two, bool Squares>
SCAPE_SSE41 void CombineRun128(const CombinedRun& run, int from, int width) {
  Coefficients128 k[MostCombinedRows];
  for (int i = 0; i < run.Count; ++i) k[i] = Broadcast128(run.Rows[i]);
  for (int x = from;; x += 4) {
    if (x + 4 > width) x = width - 4;
    const size_t lane = 4 * static_cast<size_t>(x);
    const Lanes128 a_low = LoadLanes128<Squares>(*run.A, lane),
                   a_high = LoadLanes128<Squares>(*run.A, lane + 8);
    Lanes128 b_low{}, b_high{};
    if constexpr (Two)
      b_low = LoadLanes128<Squares>(*run.B, lane), b_high = LoadLanes128<Squares>(*run.B, lane + 8);
    uint32_t* out = run.Out + x;
    for (int i = 0; i < run.Count; ++i, out += run.Pitch) {
      __m128i low = Terms128<Squares>(a_low, k[i].K1a, k[i].K2a);
      __m128i high = Terms128<Squares>(a_high, k[i].K1a, k[i].K2a);
      if constexpr (Two) {
        low = _mm_adds_epu16(low, Terms128<Squares>(b_low, k[i].K1b, k[i].K2b));
        high = _mm_adds_epu16(high, Terms128<Squares>(b_high, k[i].K1b, k[i].K2b));
      }
      Store128(out, _mm_packus_epi16(_mm_srli_epi16(low, 6), _mm_srli_epi16(high, 6)));
    }
    if (x + 4 == width) break;
  }
}

using RunCombining = void (*)(const CombinedRun&, int, int);

RunCombining CombineRun128For(const RunTerms& t) {
  if (t.Squares) return t.Two ? CombineRun128<true, true> : CombineRun128<false, true>;
  return t.Two ? CombineRun128<true, false> : CombineRun128<false, false>;
}

}  // namespace

// Levels as the grille's products take them: 128 v, and 128 sq(v).
SCAPE_SSE41 inline __m128i Held128(__m128i v) { return _mm_slli_epi16(v, 7); }
SCAPE_SSE41 inline __m128i HeldSquares128(__m128i v) {
  return _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, v), 8), 7);
}

SCAPE_SSE41 void GrillSse41(const uint32_t* words, int width, const uint16_t* grille, bool squares,
                            GrilledRow& out) {
  Size(out, width, squares);
  const __m128i zero = _mm_setzero_si128();
  for (size_t x = 0; x < static_cast<size_t>(PaddedWords(width)); x += 4) {
    const __m128i w = Load128(words + x);
    const __m128i low = _mm_unpacklo_epi8(w, zero), high = _mm_unpackhi_epi8(w, zero);
    const __m128i m_low = Load128(grille + 4 * x), m_high = Load128(grille + 4 * x + 8);
    Store128(&out.Levels[4 * x], Rounded128(Held128(low), m_low));
    Store128(&out.Levels[4 * x + 8], Rounded128(Held128(high), m_high));
    if (!squares) continue;
    Store128(&out.Squares[4 * x], Rounded128(HeldSquares128(low), m_low));
    Store128(&out.Squares[4 * x + 8], Rounded128(HeldSquares128(high), m_high));
  }
}

SCAPE_SSE41 void CombineRunSse41(const CombinedRun& run, int width) {
  if (width < 4) return CombineRunPortable(run, width);
  CombineRun128For(TermsOf(run))(run, 0, width);
}

#endif

#if SCAPE_HAS_AVX2_MONITOR

namespace {

SCAPE_AVX2 inline __m256i Load256(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}
SCAPE_AVX2 inline void Store256(void* at, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(at), v);
}

struct Coefficients256 {
  __m256i K1a, K2a, K1b, K2b;
};

SCAPE_AVX2 inline __m256i Times256(uint16_t k) {
  return _mm256_set1_epi16(static_cast<int16_t>(CoefficientInQ15(k)));
}

SCAPE_AVX2 inline Coefficients256 Broadcast256(const MonitorRow& r) {
  return {Times256(r.K1a), Times256(r.K2a), Times256(r.K1b), Times256(r.K2b)};
}

struct Lanes256 {
  __m256i Levels, Squares;
};

template <bool Squares>
SCAPE_AVX2 inline Lanes256 LoadLanes256(const GrilledRow& row, size_t lane) {
  Lanes256 l{Load256(&row.Levels[lane]), _mm256_setzero_si256()};
  if constexpr (Squares) l.Squares = Load256(&row.Squares[lane]);
  return l;
}

template <bool Squares>
SCAPE_AVX2 inline __m256i Terms256(const Lanes256& l, __m256i k1, __m256i k2) {
  __m256i s = _mm256_mulhrs_epi16(l.Levels, k1);
  if constexpr (Squares) s = _mm256_adds_epu16(s, _mm256_mulhrs_epi16(l.Squares, k2));
  return s;
}

// Words from..width-1, eight at a time: words 0..3 in the first 16
// lanes, 4..7 in the next; the pack interleaves them by 128-bit halves (0,
// 1, 4, 5 | 2, 3, 6, 7), and a permute of 64-bit pairs puts them back in
// order. The words left over past the last eight, four at a time as
// SSE4.1 does.
template <bool Two, bool Squares>
SCAPE_AVX2 void CombineRun256(const CombinedRun& run, int from, int width) {
  Coefficients256 k[MostCombinedRows];
  for (int i = 0; i < run.Count; ++i) k[i] = Broadcast256(run.Rows[i]);
  const int whole = from + (width - from) / 8 * 8;
  for (int x = from; x < whole; x += 8) {
    const size_t lane = 4 * static_cast<size_t>(x);
    const Lanes256 a_low = LoadLanes256<Squares>(*run.A, lane),
                   a_high = LoadLanes256<Squares>(*run.A, lane + 16);
    Lanes256 b_low{}, b_high{};
    if constexpr (Two)
      b_low = LoadLanes256<Squares>(*run.B, lane),
      b_high = LoadLanes256<Squares>(*run.B, lane + 16);
    uint32_t* out = run.Out + x;
    for (int i = 0; i < run.Count; ++i, out += run.Pitch) {
      __m256i low = Terms256<Squares>(a_low, k[i].K1a, k[i].K2a);
      __m256i high = Terms256<Squares>(a_high, k[i].K1a, k[i].K2a);
      if constexpr (Two) {
        low = _mm256_adds_epu16(low, Terms256<Squares>(b_low, k[i].K1b, k[i].K2b));
        high = _mm256_adds_epu16(high, Terms256<Squares>(b_high, k[i].K1b, k[i].K2b));
      }
      const __m256i packed =
          _mm256_packus_epi16(_mm256_srli_epi16(low, 6), _mm256_srli_epi16(high, 6));
      Store256(out, _mm256_permute4x64_epi64(packed, 0xD8));
    }
  }
  if (whole < width) CombineRun128<Two, Squares>(run, whole, width);
}

using RunCombining256 = void (*)(const CombinedRun&, int, int);

RunCombining256 CombineRun256For(const RunTerms& t) {
  if (t.Squares) return t.Two ? CombineRun256<true, true> : CombineRun256<false, true>;
  return t.Two ? CombineRun256<true, false> : CombineRun256<false, false>;
}

}  // namespace

SCAPE_AVX2 inline __m256i Held256(__m256i v) { return _mm256_slli_epi16(v, 7); }
SCAPE_AVX2 inline __m256i HeldSquares256(__m256i v) {
  return _mm256_slli_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(v, v), 8), 7);
}

// Eight words at a time: the pairs of words permuted (0, 1, 4, 5 | 2, 3,
// 6, 7) so that unpacking each 128-bit half gives words 0..3 and 4..7 in
// order, as the grille's factors and the grilled rows are laid.
SCAPE_AVX2 void GrillAvx2(const uint32_t* words, int width, const uint16_t* grille, bool squares,
                          GrilledRow& out) {
  Size(out, width, squares);
  const __m256i zero = _mm256_setzero_si256();
  for (size_t x = 0; x < static_cast<size_t>(PaddedWords(width)); x += 8) {
    const __m256i w = _mm256_permute4x64_epi64(Load256(words + x), 0xD8);
    const __m256i low = _mm256_unpacklo_epi8(w, zero), high = _mm256_unpackhi_epi8(w, zero);
    const __m256i m_low = Load256(grille + 4 * x), m_high = Load256(grille + 4 * x + 16);
    Store256(&out.Levels[4 * x], _mm256_mulhrs_epi16(Held256(low), m_low));
    Store256(&out.Levels[4 * x + 16], _mm256_mulhrs_epi16(Held256(high), m_high));
    if (!squares) continue;
    Store256(&out.Squares[4 * x], _mm256_mulhrs_epi16(HeldSquares256(low), m_low));
    Store256(&out.Squares[4 * x + 16], _mm256_mulhrs_epi16(HeldSquares256(high), m_high));
  }
}

SCAPE_AVX2 void CombineRunAvx2(const CombinedRun& run, int width) {
  if (width < 8) return CombineRunSse41(run, width);
  CombineRun256For(TermsOf(run))(run, 0, width);
}

#endif

#if SCAPE_HAS_AVX512_MONITOR

namespace {

struct Coefficients512 {
  __m512i K1a, K2a, K1b, K2b;
};

SCAPE_AVX512 inline __m512i Times512(uint16_t k) {
  return _mm512_set1_epi16(static_cast<int16_t>(CoefficientInQ15(k)));
}

SCAPE_AVX512 inline Coefficients512 Broadcast512(const MonitorRow& r) {
  return {Times512(r.K1a), Times512(r.K2a), Times512(r.K1b), Times512(r.K2b)};
}

struct Lanes512 {
  __m512i Levels, Squares;
};

template <bool Squares>
SCAPE_AVX512 inline Lanes512 LoadLanes512(const GrilledRow& row, size_t lane) {
  Lanes512 l{_mm512_loadu_si512(&row.Levels[lane]), _mm512_setzero_si512()};
  if constexpr (Squares) l.Squares = _mm512_loadu_si512(&row.Squares[lane]);
  return l;
}

template <bool Squares>
SCAPE_AVX512 inline __m512i Terms512(const Lanes512& l, __m512i k1, __m512i k2) {
  __m512i s = _mm512_mulhrs_epi16(l.Levels, k1);
  if constexpr (Squares) s = _mm512_adds_epu16(s, _mm512_mulhrs_epi16(l.Squares, k2));
  return s;
}

// Sixteen words at a time, as CombineRun256 takes eight: the pack
// interleaves the two vectors' words by 128-bit quarters (0, 1, 8, 9 |
// 2, 3, 10, 11 | ...), and a permute of 64-bit pairs puts them back in
// order. The words left over past the last sixteen as AVX2 takes them.
template <bool Two, bool Squares>
SCAPE_AVX512 void CombineRun512(const CombinedRun& run, int width) {
  Coefficients512 k[MostCombinedRows];
  for (int i = 0; i < run.Count; ++i) k[i] = Broadcast512(run.Rows[i]);
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  const int whole = width / 16 * 16;
  for (int x = 0; x < whole; x += 16) {
    const size_t lane = 4 * static_cast<size_t>(x);
    const Lanes512 a_low = LoadLanes512<Squares>(*run.A, lane),
                   a_high = LoadLanes512<Squares>(*run.A, lane + 32);
    Lanes512 b_low{}, b_high{};
    if constexpr (Two)
      b_low = LoadLanes512<Squares>(*run.B, lane),
      b_high = LoadLanes512<Squares>(*run.B, lane + 32);
    uint32_t* out = run.Out + x;
    for (int i = 0; i < run.Count; ++i, out += run.Pitch) {
      __m512i low = Terms512<Squares>(a_low, k[i].K1a, k[i].K2a);
      __m512i high = Terms512<Squares>(a_high, k[i].K1a, k[i].K2a);
      if constexpr (Two) {
        low = _mm512_adds_epu16(low, Terms512<Squares>(b_low, k[i].K1b, k[i].K2b));
        high = _mm512_adds_epu16(high, Terms512<Squares>(b_high, k[i].K1b, k[i].K2b));
      }
      const __m512i packed =
          _mm512_packus_epi16(_mm512_srli_epi16(low, 6), _mm512_srli_epi16(high, 6));
      // Every pair kept: the masked form, whose other lanes are zeros,
      // rather than one whose are left undefined.
      _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi64(0xFF, order, packed));
    }
  }
  if (whole < width) CombineRun256<Two, Squares>(run, whole, width);
}

using RunCombining512 = void (*)(const CombinedRun&, int);

RunCombining512 CombineRun512For(const RunTerms& t) {
  if (t.Squares) return t.Two ? CombineRun512<true, true> : CombineRun512<false, true>;
  return t.Two ? CombineRun512<true, false> : CombineRun512<false, false>;
}

}  // namespace

SCAPE_AVX512 void CombineRunAvx512(const CombinedRun& run, int width) {
  if (width < 16) return CombineRunAvx2(run, width);
  CombineRun512For(TermsOf(run))(run, width);
}

#endif
