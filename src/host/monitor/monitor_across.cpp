// The columns are the sharp scaling's blocks of eight: the source words
// under a block loaded at once and permuted to its columns' two taps. A
// blend of bytes a and b with weight w is (a (256 - w) + b w) >> 8, which
// is a + ((b - a) w >> 8), 256 a being a multiple of 256; and (b - a) w >> 8
// is the high half of the signed product ((b - a) << 7) (2 w), both of
// which fit 16 bits (|b - a| <= 255, w <= 255).
#include "host/monitor/monitor_across.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define SCAPE_AVX2 __attribute__((target("avx2")))
#endif

namespace {

constexpr size_t LaneWords = 32;  // a block's: its firsts, seconds, and two halves of weights

}  // namespace

void LayAcross(const ColumnPlan& across, std::vector<uint32_t>& lanes) {
  lanes.assign(across.Blocks.size() * LaneWords, 0);
  for (size_t i = 0; i < across.Blocks.size(); ++i) {
    const ColumnBlock& b = across.Blocks[i];
    uint32_t* lane = &lanes[i * LaneWords];
    for (int j = 0; j < 8; ++j) lane[j] = b.First[j], lane[8 + j] = b.Second[j];
    // Twice each column's weight in the 16-bit lanes of its four bytes, as
    // each 128-bit half unpacks: words 0, 1, 4, 5 low, words 2, 3, 6, 7 high.
    auto* weights = reinterpret_cast<uint16_t*>(lane + 16);
    constexpr int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int k = 0; k < 8; ++k)
      std::fill_n(weights + 4 * k, 4, static_cast<uint16_t>(2 * b.Weight[order[k]]));
  }
}

#if defined(__x86_64__)

namespace {

SCAPE_AVX2 inline __m256i Load(const uint32_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

SCAPE_AVX2 inline __m256i Blend(__m256i a, __m256i b, __m256i twice_weight) {
  const __m256i step = _mm256_slli_epi16(_mm256_sub_epi16(b, a), 7);
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(step, twice_weight));
}

SCAPE_AVX2 void ScaleAvx2(const ColumnPlan& across, const std::vector<uint32_t>& lanes,
                          const uint32_t* row, uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const uint32_t* lane = lanes.data();
  size_t x0 = 0;
  for (const ColumnBlock& b : across.Blocks) {
    if (b.Wide) {
      for (size_t x = x0; x < x0 + 8 && x < across.Columns.size(); ++x) {
        const AxisTap& t = across.Columns[x];
        out[x] = t.Weight == 0 ? row[t.First] : MixColours(row[t.First], row[t.Second], t.Weight);
      }
    } else {
      const __m256i source = Load(row + b.Base);
      __m256i words = _mm256_permutevar8x32_epi32(source, Load(lane));
      if (b.Blends) {
        const __m256i second = _mm256_permutevar8x32_epi32(source, Load(lane + 8));
        const __m256i low = Blend(_mm256_unpacklo_epi8(words, zero),
                                  _mm256_unpacklo_epi8(second, zero), Load(lane + 16));
        const __m256i high = Blend(_mm256_unpackhi_epi8(words, zero),
                                   _mm256_unpackhi_epi8(second, zero), Load(lane + 24));
        words = _mm256_packus_epi16(low, high);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0), words);
    }
    x0 += 8;
    lane += LaneWords;
  }
}

}  // namespace

bool MonitorAcrossAvailable() { return __builtin_cpu_supports("avx2"); }

void ScaleMonitorAcross(const ColumnPlan& across, const std::vector<uint32_t>& lanes,
                        const uint32_t* row, uint32_t* out) {
  ScaleAvx2(across, lanes, row, out);
}

#else

bool MonitorAcrossAvailable() { return false; }

void ScaleMonitorAcross(const ColumnPlan& across, const std::vector<uint32_t>& lanes,
                        const uint32_t* row, uint32_t* out) {
  (void)lanes;
  ScaleAcross(across, row, out, DrawingPath::Portable);
}

#endif
