// The sky drawn 16 pixels at a time, on processors with SSE4.1.
//
// The plain loop spends about ten instructions a pixel on the two
// coordinates, the texel index and the darkening, around its one texel
// load. Here the coordinates of four pixels share a register, their u in
// its low four 16-bit lanes and their v in its high four: one addition
// advances them all, and one byte shuffle gathers the high bytes of each
// pixel's u and v into its 16-bit texel index. The four indices move to an
// integer register in one instruction, come apart there with a shift or a
// zero extension each, and each texel is loaded straight into its byte of
// the group's vector; one vector subtraction then darkens all 16 pixels.
//
// Two nearer ways are slower. Taking the indices out of the vector one at a
// time is limited to one a cycle, and storing the index vector to read the
// indices back as 16-bit loads makes each load wait for the vector store.
//
// Vector lanes wrap at 65536 exactly as the plain coordinates do, and the
// byte subtraction wraps as a byte, so the bytes come out exactly as from
// the plain loop.
#include "render/sky_plane.h"

#if SCAPE_HAS_SSE41_PATHS

#include <immintrin.h>

#include <cstdint>

#include "platform.h"
#include "render/sky_rows.h"
#include "shared_state.h"

namespace {

constexpr int GroupWidth = 16;  // pixels drawn together: one byte vector

// Loads the texels of four pixels into bytes First..First+3 of `texels`;
// `indices` holds their 16-bit texel indices, the leftmost pixel lowest.
// (Byte numbers must be constants: hence the template.)
template <int First>
SCAPE_SSE41 inline __attribute__((always_inline)) __m128i InsertFour(
    __m128i texels, uint64_t indices, const uint8_t* __restrict texture) {
  const uint32_t low = static_cast<uint32_t>(indices), high = static_cast<uint32_t>(indices >> 32);
  texels = _mm_insert_epi8(texels, texture[low & 0xFFFF], First);
  texels = _mm_insert_epi8(texels, texture[low >> 16], First + 1);
  texels = _mm_insert_epi8(texels, texture[high & 0xFFFF], First + 2);
  return _mm_insert_epi8(texels, texture[high >> 16], First + 3);
}

// The texels of the 16 pixels whose coordinates are in `position` (four
// pixels a register, as DrawRow starts them).
SCAPE_SSE41 inline __attribute__((always_inline)) __m128i FetchGroup(
    const __m128i position[4], const uint8_t* __restrict texture) {
  // Pixel k's index takes as its low byte the high byte of its u (byte
  // 2k + 1 of the register) and as its high byte that of its v (byte
  // 9 + 2k); the upper half of the result is not used.
  const __m128i to_indices =
      _mm_setr_epi8(1, 9, 3, 11, 5, 13, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  uint64_t indices[4];
  for (int j = 0; j < 4; ++j)
    indices[j] =
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_shuffle_epi8(position[j], to_indices)));
  // Two chains of insertions, bytes 0..7 and 8..15, ORed: each insertion
  // waits for the one before it in its register.
  const __m128i low =
      InsertFour<4>(InsertFour<0>(_mm_setzero_si128(), indices[0], texture), indices[1], texture);
  const __m128i high =
      InsertFour<12>(InsertFour<8>(_mm_setzero_si128(), indices[2], texture), indices[3], texture);
  return _mm_or_si128(low, high);
}

// Draws one row into `out` (320 bytes).
SCAPE_SSE41 void DrawRow(const SkyRow& row, const uint8_t* __restrict texture,
                         uint8_t* __restrict out) {
  // For the group at x, register j holds pixels x + 4j .. x + 4j + 3: lane
  // k the u of pixel x + 4j + k, which has advanced x + 4j + k + 1 steps,
  // and lane 4 + k its v. Products and sums keep their low 16 bits, which
  // is the plain loop's wrapping.
  const auto su = static_cast<int16_t>(row.StepU), sv = static_cast<int16_t>(row.StepV);
  const auto u = static_cast<int16_t>(row.U), v = static_cast<int16_t>(row.V);
  const __m128i step = _mm_setr_epi16(su, su, su, su, sv, sv, sv, sv);
  const __m128i start = _mm_setr_epi16(u, u, u, u, v, v, v, v);
  __m128i position[4];
  position[0] = _mm_add_epi16(start, _mm_mullo_epi16(_mm_setr_epi16(1, 2, 3, 4, 1, 2, 3, 4), step));
  const __m128i register_step = _mm_mullo_epi16(step, _mm_set1_epi16(4));
  for (int j = 1; j < 4; ++j) position[j] = _mm_add_epi16(position[j - 1], register_step);
  const __m128i group_step = _mm_mullo_epi16(step, _mm_set1_epi16(GroupWidth));
  const __m128i shades = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.Shades));  // x mod 16

  static_assert(ScreenWidth % GroupWidth == 0);
  for (int x = 0; x < ScreenWidth; x += GroupWidth) {
    const __m128i texels = FetchGroup(position, texture);
    for (__m128i& p : position) p = _mm_add_epi16(p, group_step);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_sub_epi8(texels, shades));
  }
}

}  // namespace

SCAPE_SSE41 void DrawSkyPixelGroups() {
  SkyRow rows[SkyRows];
  FindSkyRows(rows);
  for (int row = 0; row < SkyRows; ++row)
    DrawRow(rows[row], CloudTexture, VgaScreen + row * ScreenWidth);
}

#endif
