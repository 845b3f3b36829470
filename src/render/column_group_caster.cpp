// The landscape cast 16 columns at a time: with SSE4.1 (also what the
// browser runs, as WebAssembly SIMD) and, on processors that have it, with
// AVX2, whose registers hold all 16 columns' 16-bit values in one.
//
// The rays of 16 neighbouring columns take their k-th step together: one
// vector addition moves all 16 positions, and their cells, heights and
// colours are fetched lane by lane straight into vector registers. Then one
// comparison finds which lanes see terrain rising above their top, and one
// loop paints the rows of all their new spans, masked to each lane's own
// rows. Neighbouring columns see much the same terrain, so the rows the 16
// lanes paint at a step are few and mostly shared: where a column at a time
// would branch on every step's visibility and on every span's end, and
// guess wrong some 40 times a column, this branches once per step for 16
// columns.
//
// Each step's spans are painted during the next step, after its fetches,
// so that a wrongly guessed end of the painting costs little.
//
// Every (row, column) below the horizon belongs to exactly one step (the
// one whose span covers it), and a lane's mask never reaches outside its
// span, so the bytes come out exactly as from a plain column-by-column
// caster.
#include "render/voxel_caster.h"

#if SCAPE_HAS_SSE41_PATHS

#include <immintrin.h>

#include <cstdint>

#include "platform.h"
#include "render/ray_table.h"
#include "shared_state.h"

namespace {

constexpr int GroupWidth = 16;  // columns cast together: one byte vector
constexpr int HalfWidth = 8;    // the 16-bit values of 8 columns per register
// No row drawn yet: the top is the bottom row, which is never written.
constexpr int16_t BottomTop = BottomRow * ProjectionUnitsPerRow;

// The smallest of the sixteen unsigned 16-bit lanes of a and b.
SCAPE_SSE41 inline int SmallestLane(__m128i a, __m128i b) {
  __m128i m = _mm_min_epu16(a, b);
#if defined(__wasm_simd128__)
  // WebAssembly has no one instruction for the smallest of eight lanes (the
  // compiler would loop over them): halve the candidates three times.
  m = _mm_min_epu16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_min_epu16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_min_epu16(m, _mm_srli_epi32(m, 16));
#else
  m = _mm_minpos_epu16(m);
#endif
  return _mm_cvtsi128_si32(m) & 0xFFFF;
}

// The largest of them, as the complement of the smallest complement.
SCAPE_SSE41 inline int LargestLane(__m128i a, __m128i b) {
  const __m128i ones = _mm_set1_epi16(-1);
  return 0xFFFF - SmallestLane(_mm_xor_si128(a, ones), _mm_xor_si128(b, ones));
}

// Screen rows as bytes that compare as signed: row - 128 in two's
// complement (rows 100..199 become -28..71). The 16 bytes of a vector are
// the 16 columns of a group, as in the screen.
SCAPE_SSE41 inline __m128i RowBytes(const __m128i units[2]) {
#if defined(__wasm_simd128__)
  const __m128i inverse = _mm_set1_epi16(static_cast<int16_t>(52429));
  const __m128i rows =
      _mm_packus_epi16(_mm_mullo_epi16(units[0], inverse), _mm_mullo_epi16(units[1], inverse));
#else
  const __m128i divide = _mm_set1_epi16(13108);
  const __m128i rows =
      _mm_packus_epi16(_mm_mulhi_epu16(units[0], divide), _mm_mulhi_epu16(units[1], divide));
#endif
  return _mm_xor_si128(rows, _mm_set1_epi8(static_cast<char>(0x80)));
}

// Writes `colour` into the lanes of one screen row (16 bytes at `pixel`)
// whose span [from, to) holds the row, all as row bytes.
SCAPE_SSE41 inline void PaintRow(uint8_t* pixel, __m128i row, __m128i from, __m128i to,
                                 __m128i colour) {
  const __m128i inside = _mm_andnot_si128(_mm_cmpgt_epi8(from, row), _mm_cmpgt_epi8(to, row));
  auto* out = reinterpret_cast<__m128i*>(pixel);
  _mm_storeu_si128(out, _mm_blendv_epi8(_mm_loadu_si128(out), colour, inside));
}

// The new spans of one step: in each lane the rows [from, to), the rows
// first .. end - 1 that hold any of them, and each lane's colour.
struct Spans {
  __m128i From, To, Colour;
  int First, End;
};

SCAPE_SSE41 inline void Paint(uint8_t* column, const Spans& spans) {
  __m128i row = _mm_set1_epi8(static_cast<char>(spans.First ^ 0x80));
  uint8_t* pixel = column + spans.First * ScreenWidth;
  for (int r = spans.First; r < spans.End; ++r, pixel += ScreenWidth) {
    PaintRow(pixel, row, spans.From, spans.To, spans.Colour);
    row = _mm_add_epi8(row, _mm_set1_epi8(1));
  }
}

// In WebAssembly, a barrier to the compiler's reordering of loads (it emits
// no instruction): left alone, it gathers the loads of all 16 lanes into
// long rows, whose 16 indices then outnumber the processor's registers
// once the browser compiles them, and go to the stack and back. Kept lane
// by lane, each index is used up at once; the cast takes 10 % less time.
inline __attribute__((always_inline)) void KeepLoadsInOrder() {
#if defined(__wasm_simd128__)
  __asm__ volatile("" ::: "memory");
#endif
}

// Fetches one lane's sample of a step, the cell at index i: its projected
// height into lane `Lane` of `projected` and the cell's colour into byte
// `Half * 8 + Lane` of `colour`. (Lane numbers must be constants: hence the
// template.)
template <int Half, int Lane>
SCAPE_SSE41 inline __attribute__((always_inline)) void FetchLane(
    unsigned i, const uint16_t* distance_row, const uint8_t* __restrict heights,
    const uint8_t* __restrict colours, __m128i& projected, __m128i& colour) {
  projected = _mm_insert_epi16(projected, distance_row[heights[i]], Lane);
  colour = _mm_insert_epi8(colour, colours[i], HalfWidth * Half + Lane);
  KeepLoadsInOrder();
}

// The cell index of lane `Lane` of `cell`. WebAssembly engines move one
// 16-bit lane out of a vector well, but its compiler turns a row of such
// moves into byte shuffles that they do badly; four lanes come out as one
// 64-bit number instead, split with shifts.
#if defined(__wasm_simd128__)
template <int Lane>
inline unsigned CellOf(const uint64_t cells[2]) {
  return static_cast<unsigned>(cells[Lane / 4] >> (16 * (Lane % 4))) & 0xFFFFu;
}
#define SCAPE_CELLS(cell)                                                             \
  const uint64_t cells[2] = {static_cast<uint64_t>(wasm_i64x2_extract_lane(cell, 0)), \
                             static_cast<uint64_t>(wasm_i64x2_extract_lane(cell, 1))}
#else
template <int Lane>
SCAPE_SSE41 inline unsigned CellOf(__m128i cells) {
  return static_cast<unsigned>(_mm_extract_epi16(cells, Lane));
}
#define SCAPE_CELLS(cell) const __m128i cells = cell
#endif

// The same for the eight lanes of one half, whose cells are in `cell`. A
// height byte of 128 or more reads into the next distance row, as in the
// plain caster.
template <int Half>
SCAPE_SSE41 inline __attribute__((always_inline)) void FetchHalf(
    __m128i cell, const uint16_t* distance_row, const uint8_t* __restrict heights,
    const uint8_t* __restrict colours, __m128i& projected, __m128i& colour) {
  SCAPE_CELLS(cell);
  FetchLane<Half, 0>(CellOf<0>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 1>(CellOf<1>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 2>(CellOf<2>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 3>(CellOf<3>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 4>(CellOf<4>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 5>(CellOf<5>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 6>(CellOf<6>(cells), distance_row, heights, colours, projected, colour);
  FetchLane<Half, 7>(CellOf<7>(cells), distance_row, heights, colours, projected, colour);
}
#undef SCAPE_CELLS

// The colours shaded for step k (StepShade), each sum wrapping as a byte.
SCAPE_SSE41 inline __m128i Shaded(__m128i colour, int k) {
  return _mm_add_epi8(colour, _mm_set1_epi8(static_cast<char>(StepShade(k))));
}

// After the last step: its spans, then the horizon colour from row 100 down
// to each lane's top (`top_rows`, the lowest of them at `lowest` in
// projection units); row 100 is always written, also over terrain that
// reached it.
SCAPE_SSE41 inline void Finish(uint8_t* column, const Spans& last, __m128i top_rows, int lowest) {
  Paint(column, last);
  const __m128i horizon = _mm_set1_epi8(static_cast<char>(HorizonColour));
  const __m128i from_horizon = _mm_set1_epi8(static_cast<char>(HorizonRow ^ 0x80));  // a row byte
  _mm_storeu_si128(reinterpret_cast<__m128i*>(column + HorizonRow * ScreenWidth), horizon);
  Paint(column, {from_horizon, top_rows, horizon, HorizonRow + 1, lowest / ProjectionUnitsPerRow});
}

// Casts columns first .. first + 15.
SCAPE_SSE41 void CastGroup(int first, uint16_t camera_x, uint16_t camera_y) {
  const uint8_t* __restrict heights = HeightMap;
  const uint8_t* __restrict colours = ColourMap;
  uint8_t* const column = VgaScreen + first;

  // Per lane, in two registers of eight: the 8.8 position (the 16-bit lanes
  // wrap it at 256 cells), the step, and the top in projection units.
  __m128i x[2], y[2], step_x[2], step_y[2], top[2];
  for (int h = 0; h < 2; ++h) {
    step_x[h] =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(RayTable.XSteps + first + HalfWidth * h));
    step_y[h] =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(RayTable.YSteps + first + HalfWidth * h));
    x[h] = _mm_set1_epi16(static_cast<int16_t>(camera_x));
    y[h] = _mm_set1_epi16(static_cast<int16_t>(camera_y));
    top[h] = _mm_set1_epi16(BottomTop);
  }
  // Where no lane sees a step, its spans run from row 199 to row 0: none.
  const __m128i nothing = _mm_set1_epi16(BottomTop);
  const __m128i row_byte = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  __m128i top_rows = RowBytes(top);
  Spans pending{top_rows, top_rows, top_rows, 0, 0};  // none yet

  for (int k = 1; k <= CasterSteps; ++k) {
    // Step k: advance first, then sample.
    const uint16_t* const distance_row = ProjectionTable + ProjectionRowWords * k;
    __m128i projected[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    __m128i colour = _mm_setzero_si128(), colour_high = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
      x[h] = _mm_add_epi16(x[h], step_x[h]);
      y[h] = _mm_add_epi16(y[h], step_y[h]);
    }
    // Cell = map row (high byte of y) * 256 + map column (high byte of x).
    FetchHalf<0>(_mm_or_si128(_mm_and_si128(y[0], row_byte), _mm_srli_epi16(x[0], 8)), distance_row,
                 heights, colours, projected[0], colour);
    FetchHalf<1>(_mm_or_si128(_mm_and_si128(y[1], row_byte), _mm_srli_epi16(x[1], 8)), distance_row,
                 heights, colours, projected[1], colour_high);
    colour = _mm_or_si128(colour, colour_high);

    // The previous step's spans are painted only now, after this step's
    // fetches: where the processor guesses the end of the painting wrong, it
    // then loses only the painting, not the fetches begun after it.
    Paint(column, pending);

    // A lane sees this step where it projects strictly above its top; its
    // new span is then [projected, top). The rows to paint run from the
    // highest new span top to the lowest old top among those lanes.
    __m128i visible[2], new_top[2];
    for (int h = 0; h < 2; ++h) {
      visible[h] = _mm_cmpgt_epi16(top[h], projected[h]);
      new_top[h] = _mm_min_epi16(projected[h], top[h]);
    }
    const int highest = SmallestLane(_mm_blendv_epi8(nothing, projected[0], visible[0]),
                                     _mm_blendv_epi8(nothing, projected[1], visible[1]));
    const int lowest =
        LargestLane(_mm_and_si128(top[0], visible[0]), _mm_and_si128(top[1], visible[1]));
    const __m128i new_top_rows = RowBytes(new_top);
    pending = {new_top_rows, top_rows, Shaded(colour, k), highest / ProjectionUnitsPerRow,
               lowest / ProjectionUnitsPerRow};
    top[0] = new_top[0];
    top[1] = new_top[1];
    top_rows = new_top_rows;
  }
  Finish(column, pending, top_rows, LargestLane(top[0], top[1]));
}

#if SCAPE_HAS_AVX2_PATHS
// The same with AVX2: all 16 lanes' 16-bit values in one 256-bit register,
// so a step's additions, comparisons and reductions take half the
// instructions. The fetches go through the two 128-bit halves, as above.

SCAPE_AVX2 inline int SmallestLane(__m256i a) {
  return SmallestLane(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
}

SCAPE_AVX2 inline int LargestLane(__m256i a) {
  return 0xFFFF - SmallestLane(_mm256_xor_si256(a, _mm256_set1_epi16(-1)));
}

// As RowBytes above, dividing all 16 lanes in one multiply-high.
SCAPE_AVX2 inline __m128i RowBytes(__m256i units) {
  const __m256i rows = _mm256_mulhi_epu16(units, _mm256_set1_epi16(13108));
  return _mm_xor_si128(
      _mm_packus_epi16(_mm256_castsi256_si128(rows), _mm256_extracti128_si256(rows, 1)),
      _mm_set1_epi8(static_cast<char>(0x80)));
}

SCAPE_AVX2 void CastGroupAvx2(int first, uint16_t camera_x, uint16_t camera_y) {
  const uint8_t* __restrict heights = HeightMap;
  const uint8_t* __restrict colours = ColourMap;
  uint8_t* const column = VgaScreen + first;

  const __m256i step_x =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(RayTable.XSteps + first));
  const __m256i step_y =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(RayTable.YSteps + first));
  __m256i x = _mm256_set1_epi16(static_cast<int16_t>(camera_x));
  __m256i y = _mm256_set1_epi16(static_cast<int16_t>(camera_y));
  __m256i top = _mm256_set1_epi16(BottomTop);
  const __m256i nothing = _mm256_set1_epi16(BottomTop);
  const __m256i row_byte = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  __m128i top_rows = RowBytes(top);
  Spans pending{top_rows, top_rows, top_rows, 0, 0};

  for (int k = 1; k <= CasterSteps; ++k) {
    const uint16_t* const distance_row = ProjectionTable + ProjectionRowWords * k;
    x = _mm256_add_epi16(x, step_x);
    y = _mm256_add_epi16(y, step_y);
    const __m256i cell = _mm256_or_si256(_mm256_and_si256(y, row_byte), _mm256_srli_epi16(x, 8));
    __m128i projected_halves[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    __m128i colour = _mm_setzero_si128();
    FetchHalf<0>(_mm256_castsi256_si128(cell), distance_row, heights, colours, projected_halves[0],
                 colour);
    // The halves' colours go into bytes 0..7 and 8..15 of two registers,
    // two short chains of insertions rather than one long one.
    __m128i colour_high = _mm_setzero_si128();
    FetchHalf<1>(_mm256_extracti128_si256(cell, 1), distance_row, heights, colours,
                 projected_halves[1], colour_high);
    colour = _mm_or_si128(colour, colour_high);
    const __m256i projected = _mm256_set_m128i(projected_halves[1], projected_halves[0]);

    Paint(column, pending);

    const __m256i visible = _mm256_cmpgt_epi16(top, projected);
    const __m256i new_top = _mm256_min_epi16(projected, top);
    const int highest = SmallestLane(_mm256_blendv_epi8(nothing, projected, visible));
    const int lowest = LargestLane(_mm256_and_si256(top, visible));
    const __m128i new_top_rows = RowBytes(new_top);
    pending = {new_top_rows, top_rows, Shaded(colour, k), highest / ProjectionUnitsPerRow,
               lowest / ProjectionUnitsPerRow};
    top = new_top;
    top_rows = new_top_rows;
  }
  Finish(column, pending, top_rows, LargestLane(top));
}
#endif

// Casts all 320 columns, 16 at a time, with `cast_group`. Only the camera's
// low bytes count: the cell it stands in.
void CastGroups(void (*cast_group)(int first, uint16_t camera_x, uint16_t camera_y)) {
  const uint16_t x = static_cast<uint16_t>((Camera.X & 0xFF) << 8);
  const uint16_t y = static_cast<uint16_t>((Camera.Y & 0xFF) << 8);
  static_assert(ScreenWidth % GroupWidth == 0);
  for (int first = 0; first < ScreenWidth; first += GroupWidth) cast_group(first, x, y);
}

}  // namespace

void CastColumnGroups() { CastGroups(CastGroup); }

#if SCAPE_HAS_AVX2_PATHS
void CastAvx2ColumnGroups() { CastGroups(CastGroupAvx2); }
#endif

#endif
