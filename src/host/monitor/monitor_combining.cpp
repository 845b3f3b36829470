// The monitor's rows combined, in plain C++ and in vectors.
//
// The vectors hold the bytes in 16-bit lanes, a word's four bytes in four
// lanes beside each other, as plan.Mask holds its factors, so the mask is
// loaded as it lies. Each step of MonitorByte is exact in them:
// - a level times a coefficient is at most 255 x 256 = 65280, and so is a
//   level squared (255 x 255), so the low 16 bits of the products are the
//   products; shifted right by 8 they are what MonitorByte takes;
// - the sum s is at most 4 x 255, and s << 6 at most 65280;
// - ((s << 6) M) >> 16 is the high half of the unsigned 16-bit product;
// - the minimum with 255 is taken unsigned before the bytes are packed
//   (the pack saturates signed lanes, and the high half may exceed 32767).
#include "host/monitor/monitor_combining.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define SCAPE_SSE41 __attribute__((target("sse4.1")))
#define SCAPE_AVX2 __attribute__((target("avx2")))
#elif SCAPE_HAS_SSE41_MONITOR
// WebAssembly is built with its SIMD throughout.
#include <smmintrin.h>
#define SCAPE_SSE41
#endif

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

// The terms a row has: its squares where some K2 is not 0, b where it
// shows with some coefficient.
bool HasSquares(const MonitorRow& r) { return r.K2a != 0 || r.K2b != 0; }
bool HasB(const CombinedRow& row) {
  return row.B != nullptr && (row.Row.K1b != 0 || row.Row.K2b != 0);
}

}  // namespace

#if SCAPE_HAS_SSE41_MONITOR

namespace {

struct Coefficients128 {
  __m128i K1a, K2a, K1b, K2b;
};

SCAPE_SSE41 Coefficients128 Broadcast128(const MonitorRow& r) {
  return {_mm_set1_epi16(static_cast<int16_t>(r.K1a)), _mm_set1_epi16(static_cast<int16_t>(r.K2a)),
          _mm_set1_epi16(static_cast<int16_t>(r.K1b)), _mm_set1_epi16(static_cast<int16_t>(r.K2b))};
}

// One level's terms: (v K1 >> 8) and, with squares, (sq(v) K2 >> 8).
template <bool Squares>
SCAPE_SSE41 inline __m128i Terms128(__m128i v, __m128i k1, __m128i k2) {
  __m128i s = _mm_srli_epi16(_mm_mullo_epi16(v, k1), 8);
  if constexpr (Squares) {
    const __m128i sq = _mm_srli_epi16(_mm_mullo_epi16(v, v), 8);
    s = _mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(sq, k2), 8));
  }
  return s;
}

// Two words (8 lanes) from their place x: the bytes out, in lanes.
template <bool Squares, bool WithB>
SCAPE_SSE41 inline __m128i Lanes128(const CombinedRow& row, const Coefficients128& k, int x) {
  const __m128i a = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.A + x)));
  __m128i s = Terms128<Squares>(a, k.K1a, k.K2a);
  if constexpr (WithB) {
    const __m128i b =
        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.B + x)));
    s = _mm_add_epi16(s, Terms128<Squares>(b, k.K1b, k.K2b));
  }
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.Mask + 4 * x));
  return _mm_min_epu16(_mm_mulhi_epu16(_mm_slli_epi16(s, 6), m), _mm_set1_epi16(255));
}

// Four words at a time; the last four overlap the ones before where the
// width is not a multiple of four (each word depends on its own column
// alone, so writing it twice is harmless).
template <bool Squares, bool WithB>
SCAPE_SSE41 void Combine128(const CombinedRow& row, int width) {
  if (width < 4) return CombineWordsPortable(row, 0, width);
  const Coefficients128 k = Broadcast128(row.Row);
  for (int x = 0;; x += 4) {
    if (x + 4 > width) x = width - 4;
    const __m128i low = Lanes128<Squares, WithB>(row, k, x);
    const __m128i high = Lanes128<Squares, WithB>(row, k, x + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.Out + x), _mm_packus_epi16(low, high));
    if (x + 4 == width) break;
  }
}

}  // namespace

SCAPE_SSE41 void CombineWordsSse41(const CombinedRow& row, int width) {
  const bool squares = HasSquares(row.Row), with_b = HasB(row);
  if (squares)
    with_b ? Combine128<true, true>(row, width) : Combine128<true, false>(row, width);
  else
    with_b ? Combine128<false, true>(row, width) : Combine128<false, false>(row, width);
}

#endif

#if SCAPE_HAS_AVX2_MONITOR

namespace {

struct Coefficients256 {
  __m256i K1a, K2a, K1b, K2b;
};

SCAPE_AVX2 Coefficients256 Broadcast256(const MonitorRow& r) {
  return {_mm256_set1_epi16(static_cast<int16_t>(r.K1a)),
          _mm256_set1_epi16(static_cast<int16_t>(r.K2a)),
          _mm256_set1_epi16(static_cast<int16_t>(r.K1b)),
          _mm256_set1_epi16(static_cast<int16_t>(r.K2b))};
}

template <bool Squares>
SCAPE_AVX2 inline __m256i Terms256(__m256i v, __m256i k1, __m256i k2) {
  __m256i s = _mm256_srli_epi16(_mm256_mullo_epi16(v, k1), 8);
  if constexpr (Squares) {
    const __m256i sq = _mm256_srli_epi16(_mm256_mullo_epi16(v, v), 8);
    s = _mm256_add_epi16(s, _mm256_srli_epi16(_mm256_mullo_epi16(sq, k2), 8));
  }
  return s;
}

// Four words (16 lanes) from their place x.
template <bool Squares, bool WithB>
SCAPE_AVX2 inline __m256i Lanes256(const CombinedRow& row, const Coefficients256& k, int x) {
  const __m256i a =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.A + x)));
  __m256i s = Terms256<Squares>(a, k.K1a, k.K2a);
  if constexpr (WithB) {
    const __m256i b =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.B + x)));
    s = _mm256_add_epi16(s, Terms256<Squares>(b, k.K1b, k.K2b));
  }
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Mask + 4 * x));
  return _mm256_min_epu16(_mm256_mulhi_epu16(_mm256_slli_epi16(s, 6), m), _mm256_set1_epi16(255));
}

// Eight words at a time, the last eight overlapping as above. The pack
// works in 128-bit halves, giving words 0-1, 4-5, 2-3, 6-7; the permute
// puts them in order.
template <bool Squares, bool WithB>
SCAPE_AVX2 void Combine256(const CombinedRow& row, int width) {
  if (width < 8) return CombineWordsSse41(row, width);
  const Coefficients256 k = Broadcast256(row.Row);
  for (int x = 0;; x += 8) {
    if (x + 8 > width) x = width - 8;
    const __m256i low = Lanes256<Squares, WithB>(row, k, x);
    const __m256i high = Lanes256<Squares, WithB>(row, k, x + 4);
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x), words);
    if (x + 8 == width) break;
  }
}

}  // namespace

SCAPE_AVX2 void CombineWordsAvx2(const CombinedRow& row, int width) {
  const bool squares = HasSquares(row.Row), with_b = HasB(row);
  if (squares)
    with_b ? Combine256<true, true>(row, width) : Combine256<true, false>(row, width);
  else
    with_b ? Combine256<false, true>(row, width) : Combine256<false, false>(row, width);
}

#endif
