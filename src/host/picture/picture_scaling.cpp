#include "host/picture/picture_scaling.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
// The AVX2 path is compiled for AVX2 alone, so that the rest runs on any
// x86-64 processor; it is called only where the processor has AVX2.
#define SCAPE_HAS_AVX2_DRAWING 1
#define SCAPE_AVX2 __attribute__((target("avx2")))
#else
#define SCAPE_HAS_AVX2_DRAWING 0
#endif

namespace {

// The whole factor that takes source pixels to at least wanted, within the
// limit when there is one.
int CoveringFactor(int source, int wanted, int limit) {
  int factor = std::max(1, (wanted + source - 1) / source);
  if (limit > 0) factor = std::min(factor, std::max(1, limit / source));
  return factor;
}

// The largest rectangle of the aspect (width : height as 4 : 3 or 8 : 5)
// that fits, centred, its sides rounded to whole pixels.
PictureLayout CentredRectangle(int output_width, int output_height, int aspect_w, int aspect_h) {
  PictureLayout p;
  const int64_t w = std::max(0, output_width), h = std::max(0, output_height);
  if (w * aspect_h >= h * aspect_w) {  // wider: border left and right
    p.Height = static_cast<int>(h);
    p.Width = static_cast<int>(std::min(w, (2 * h * aspect_w + aspect_h) / (2 * aspect_h)));
  } else {  // taller: border above and below
    p.Width = static_cast<int>(w);
    p.Height = static_cast<int>(std::min(h, (2 * w * aspect_h + aspect_w) / (2 * aspect_w)));
  }
  p.X = static_cast<int>(w - p.Width) / 2;
  p.Y = static_cast<int>(h - p.Height) / 2;
  return p;
}

// Whole factors for the integer fit, or {0, 0} when not even 1 x 1 fits.
struct WholeFactors {
  int X = 0, Y = 0;
};

WholeFactors IntegerFactors(int output_width, int output_height, PixelAspect aspect) {
  const int most_x = std::max(0, output_width) / ScreenWidth;
  const int most_y = std::max(0, output_height) / ScreenHeight;
  if (most_x < 1 || most_y < 1) return {};
  if (aspect == PixelAspect::Square) {
    const int k = std::min(most_x, most_y);
    return {k, k};
  }
  // The pixel n / m against 6 / 5: |5n - 6m| / 5m, compared across
  // candidates by cross-multiplying, so exactly.
  for (int n = most_y; n >= 1; --n) {
    WholeFactors best;
    int64_t best_error = 0;
    for (int m : {n * 5 / 6, n * 5 / 6 + 1}) {
      if (m < 1 || m > most_x) continue;
      const int64_t error = std::abs(5 * n - 6 * m);
      // error / m against best_error / best.X; on a tie the larger m.
      if (best.X == 0 || error * best.X < best_error * m ||
          (error * best.X == best_error * m && m > best.X)) {
        best = {m, n};
        best_error = error;
      }
    }
    if (best.X != 0) return best;
  }
  return {};
}

}  // namespace

bool PictureLayout::Exact() const {
  return Width == ScreenWidth * FactorX && Height == ScreenHeight * FactorY;
}

PictureLayout LayOutPicture(int output_width, int output_height, int limit_width,
                            int limit_height) {
  return LayOutPicture(output_width, output_height, PictureFit{}, limit_width, limit_height);
}

PictureLayout LayOutPicture(int output_width, int output_height, PictureFit fit, int limit_width,
                            int limit_height) {
  const bool square = fit.Aspect == PixelAspect::Square;
  if (fit.Scale == Scaling::Integer) {
    const WholeFactors f = IntegerFactors(output_width, output_height, fit.Aspect);
    if (f.X > 0) {
      PictureLayout p;
      p.FactorX = f.X;
      p.FactorY = f.Y;
      p.Width = ScreenWidth * f.X;
      p.Height = ScreenHeight * f.Y;
      p.X = (output_width - p.Width) / 2;
      p.Y = (output_height - p.Height) / 2;
      return p;
    }
    fit.Scale = Scaling::Nearest;
  }
  PictureLayout p = CentredRectangle(output_width, output_height, square ? 8 : 4, square ? 5 : 3);
  if (fit.Scale == Scaling::Sharp) {
    p.FactorX = CoveringFactor(ScreenWidth, p.Width, limit_width);
    p.FactorY = CoveringFactor(ScreenHeight, p.Height, limit_height);
  }
  return p;
}

int SourceRowAt(int y, const PictureLayout& layout) {
  if (layout.Height <= 0) return 0;
  const int64_t row = (int64_t{2} * y + 1) * ScreenHeight / (int64_t{2} * layout.Height);
  return static_cast<int>(std::clamp<int64_t>(row, 0, ScreenHeight - 1));
}

std::vector<AxisTap> AxisTaps(int source, int factor, int output) {
  std::vector<AxisTap> taps;
  if (output <= 0) return taps;
  taps.reserve(static_cast<size_t>(output));
  // Output pixel i samples the enlarged picture (of size source * factor)
  // at u = (i + 1/2) * size / output - 1/2, which is n / (2 * output) with
  // n below; exact integers keep every tap the same on every run.
  const int64_t size = int64_t{source} * factor;
  const int64_t twice_output = int64_t{2} * output;
  for (int64_t i = 0; i < output; ++i) {
    const int64_t n = std::max<int64_t>(0, (2 * i + 1) * size - output);
    const int64_t left = std::min(n / twice_output, size - 1);
    const int64_t right = std::min(left + 1, size - 1);
    int64_t weight = ((n - left * twice_output) * 256 + output) / twice_output;  // rounded
    int64_t first = left / factor, second = right / factor;
    if (weight >= 256) first = second;
    if (first == second || weight <= 0) {
      second = first;
      weight = 0;
    }
    taps.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(second),
                    static_cast<uint16_t>(weight)});
  }
  return taps;
}

std::vector<AxisTap> NearestTaps(int source, int output) {
  std::vector<AxisTap> taps;
  for (int64_t i = 0; i < output; ++i) {
    // The centre (i + 1/2) * source / output, exactly.
    const int64_t at = std::min<int64_t>((2 * i + 1) * source / (2 * int64_t{output}), source - 1);
    taps.push_back({static_cast<uint16_t>(at), static_cast<uint16_t>(at), 0});
  }
  return taps;
}

ColumnPlan PlanColumns(std::vector<AxisTap> columns) {
  ColumnPlan plan;
  plan.Columns = std::move(columns);
  // A plain copy of each column's first tap, which the compiler keeps free
  // of branches, and then the blends over it.
  for (size_t x = 0; x < plan.Columns.size(); ++x) {
    plan.Unblended.push_back(plan.Columns[x].First);
    if (plan.Columns[x].Weight != 0) plan.BlendedAt.push_back(static_cast<uint16_t>(x));
  }
  // Columns past the last (in the last block) repeat source column 0
  // unblended; they are computed but never shown.
  for (size_t x0 = 0; x0 < plan.Columns.size(); x0 += 8) {
    ColumnBlock b{};
    b.Base = plan.Columns[x0].First;
    for (size_t j = 0; j < 8 && x0 + j < plan.Columns.size(); ++j) {
      const AxisTap& t = plan.Columns[x0 + j];
      const int first = t.First - b.Base, second = t.Second - b.Base;
      if (second > 7) b.Wide = true;
      b.First[j] = static_cast<uint8_t>(std::min(first, 7));
      b.Second[j] = static_cast<uint8_t>(std::min(second, 7));
      b.Weight[j] = static_cast<uint8_t>(t.Weight);
      b.Blends = b.Blends || t.Weight != 0;
    }
    if (x0 + 8 > plan.Columns.size()) {
      for (size_t j = plan.Columns.size() - x0; j < 8; ++j) b.First[j] = b.Second[j] = 0;
    }
    plan.Blocks.push_back(b);
  }
  return plan;
}

OutputPlan PlanOutput(int width, int height, PictureFit fit) {
  OutputPlan plan;
  plan.Width = std::max(0, width);
  plan.Height = std::max(0, height);
  const PictureLayout& p = plan.Layout = LayOutPicture(plan.Width, plan.Height, fit);
  if (fit.Scale == Scaling::Sharp || p.Exact()) {
    plan.Across = PlanColumns(AxisTaps(ScreenWidth, p.FactorX, p.Width));
    plan.Rows = AxisTaps(ScreenHeight, p.FactorY, p.Height);
  } else {
    plan.Across = PlanColumns(NearestTaps(ScreenWidth, p.Width));
    plan.Rows = NearestTaps(ScreenHeight, p.Height);
  }
  for (int y = 0; y < p.Height; ++y)
    plan.BorderRows.push_back(static_cast<uint8_t>(SourceRowAt(y, p)));
  return plan;
}

// ---- The two paths -------------------------------------------------------

namespace {

// The composed row is 320 words and 8 more, so that a block's 8-word load
// from any column stays inside it.
constexpr size_t ComposedWords = ScreenWidth + 8;

// One source row (its 320 words) scaled across the rectangle, into out.
void AcrossPortable(const ColumnPlan& plan, const uint32_t* row, uint32_t* out) {
  const uint16_t* column = plan.Unblended.data();
  for (size_t x = 0, n = plan.Unblended.size(); x < n; ++x) out[x] = row[column[x]];
  for (const uint16_t x : plan.BlendedAt) {
    const AxisTap& t = plan.Columns[x];
    out[x] = MixColours(row[t.First], row[t.Second], t.Weight);
  }
}

#if SCAPE_HAS_AVX2_DRAWING

// The bytes of a and b mixed as MixColours does, the second's weights in 16-bit
// lanes: take_low for the bytes that unpack low in each 128-bit half
// (words 0, 1 and 4, 5), take_high for the others. a * (256 - w) + b * w
// is at most 255 * 256, so the 16-bit lanes never wrap, and after the
// shift every lane is a byte, which the pack keeps as it is.
SCAPE_AVX2 inline __m256i MixHalf(__m256i a16, __m256i b16, __m256i take) {
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), take);
  const __m256i sum =
      _mm256_add_epi16(_mm256_mullo_epi16(a16, keep), _mm256_mullo_epi16(b16, take));
  return _mm256_srli_epi16(sum, 8);
}

SCAPE_AVX2 inline __m256i MixBytes(__m256i a, __m256i b, __m256i take_low, __m256i take_high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low =
      MixHalf(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), take_low);
  const __m256i high =
      MixHalf(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), take_high);
  return _mm256_packus_epi16(low, high);
}

SCAPE_AVX2 inline __m256i Lanes(const std::array<uint8_t, 8>& bytes) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes.data())));
}

// Eight output columns at a time: the source words under the block loaded
// at once and permuted to the columns' taps.
SCAPE_AVX2 void AcrossAvx2(const ColumnPlan& plan, const uint32_t* row, uint32_t* out) {
  size_t x0 = 0;
  for (const ColumnBlock& b : plan.Blocks) {
    if (b.Wide) {
      for (size_t x = x0; x < x0 + 8 && x < plan.Columns.size(); ++x) {
        const AxisTap& t = plan.Columns[x];
        out[x] = t.Weight == 0 ? row[t.First] : MixColours(row[t.First], row[t.Second], t.Weight);
      }
    } else {
      const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + b.Base));
      __m256i words = _mm256_permutevar8x32_epi32(source, Lanes(b.First));
      if (b.Blends) {
        const __m256i second = _mm256_permutevar8x32_epi32(source, Lanes(b.Second));
        const __m256i take = Lanes(b.Weight);
        const __m256i twice = _mm256_or_si256(take, _mm256_slli_epi32(take, 16));
        words = MixBytes(words, second, _mm256_unpacklo_epi32(twice, twice),
                         _mm256_unpackhi_epi32(twice, twice));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0), words);
    }
    x0 += 8;
  }
}

SCAPE_AVX2 void MixRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out,
                            size_t words) {
  if (words < 8) return MixRowsPortable(a, b, weight, out, words);
  const __m256i take = _mm256_set1_epi16(static_cast<int16_t>(weight));
  // The last words in one more vector that overlaps the one before: each
  // output word depends on a and b alone, so writing it twice is harmless.
  for (size_t i = 0;; i += 8) {
    if (i + 8 > words) i = words - 8;
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MixBytes(x, y, take, take));
    if (i + 8 == words) break;
  }
}

#endif

using AcrossRow = void (*)(const ColumnPlan&, const uint32_t*, uint32_t*);
using MixRows = void (*)(const uint32_t*, const uint32_t*, uint32_t, uint32_t*, size_t);

struct PathFunctions {
  AcrossRow Across;
  MixRows Mix;
};

PathFunctions FunctionsOf(DrawingPath path) {
#if SCAPE_HAS_AVX2_DRAWING
  if (path == DrawingPath::Avx2) return {AcrossAvx2, MixRowsAvx2};
#endif
  (void)path;
  return {AcrossPortable, MixRowsPortable};
}

// The palette as the beam moves down the refresh: every write made before
// the beam reached a line put in force, row by row.
class BeamWalk {
 public:
  explicit BeamWalk(const BeamPalette& beam) : beam_(beam) { Restart(); }
  // The colours in force as the beam begins row y (line 2y).
  const std::array<uint32_t, 256>& AtRow(int y) {
    if (y < row_) Restart();
    row_ = y;
    for (const auto end = beam_.Writes.end(); next_ != end && next_->Line <= 2 * y; ++next_)
      colour_[next_->Index] = next_->Colour;
    return colour_;
  }

 private:
  void Restart() {
    colour_ = beam_.AtStart;
    next_ = beam_.Writes.begin();
    row_ = 0;
  }
  const BeamPalette& beam_;
  std::array<uint32_t, 256> colour_;
  std::vector<PaletteWrite>::const_iterator next_;
  int row_ = 0;
};

// Entry 0 where the picture does not reach: above it, beside each row,
// below it.
void FindBorder(const BeamPalette& beam, BorderColours& border) {
  uint32_t colour = beam.AtStart[0];
  border.Top = colour;
  auto next = beam.Writes.begin();
  const auto end = beam.Writes.end();
  const auto reach = [&](int line) {
    for (; next != end && next->Line <= line; ++next)
      if (next->Index == 0) colour = next->Colour;
  };
  for (int y = 0; y < ScreenHeight; ++y) {
    reach(2 * y);
    border.Row[static_cast<size_t>(y)] = colour;
  }
  reach(PictureLines);
  border.Bottom = colour;
}

}  // namespace

bool PathAvailable(DrawingPath path) {
  switch (path) {
    case DrawingPath::Portable: return true;
    case DrawingPath::Avx2:
#if SCAPE_HAS_AVX2_DRAWING
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

DrawingPath FastestPath() {
  // Asked once: the processor does not change during the run.
  static const DrawingPath fastest =
      PathAvailable(DrawingPath::Avx2) ? DrawingPath::Avx2 : DrawingPath::Portable;
  return fastest;
}

void DrawRefresh(const OutputPlan& plan, const BeamPalette& beam, const uint8_t* screen,
                 uint32_t* output, size_t pitch, ShownPicture& shown, DrawingRows& rows,
                 std::vector<OutputRows>& changed, DrawingPath path) {
  const PathFunctions draw = FunctionsOf(path);
  const PictureLayout& p = plan.Layout;
  const int width = plan.Width, height = plan.Height;

  // Every row's colours are as last drawn only when no write has come
  // since, nor came in the last refresh drawn.
  const bool palette_kept =
      shown.Valid && !shown.PaletteWritten && beam.Writes.empty() && beam.AtStart == shown.Palette;
  std::array<bool, ScreenHeight> row_new;
  for (int y = 0; y < ScreenHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * ScreenWidth;
    row_new[static_cast<size_t>(y)] =
        !palette_kept || std::memcmp(screen + at, shown.Screen.data() + at, ScreenWidth) != 0;
  }
  BorderColours border;
  FindBorder(beam, border);

  const size_t blocks_words = plan.Across.Blocks.size() * 8;
  rows.Composed.resize(ComposedWords);
  ForgetScaledAcross(rows.Across, std::max<size_t>(blocks_words, 8));
  BeamWalk walk(beam);
  // Source row y in the palette the beam found there, scaled across.
  const auto scale = [&](int y, uint32_t* out) {
    const std::array<uint32_t, 256>& colour = walk.AtRow(y);
    const uint8_t* bytes = screen + static_cast<size_t>(y) * ScreenWidth;
    uint32_t* composed = rows.Composed.data();
    for (int x = 0; x < ScreenWidth; ++x) composed[x] = colour[bytes[x]];
    draw.Across(plan.Across, composed, out);
  };
  const auto across = [&](int y) { return ScaledAcrossRow(rows.Across, y, scale); };

  const int left = std::clamp(p.X, 0, width), right = std::clamp(p.X + p.Width, left, width);
  const size_t inner = std::min(static_cast<size_t>(right - left), plan.Across.Columns.size());
  int run_start = -1;  // the first row of the run being drawn
  const auto report = [&](bool drawn, int y) {
    if (drawn && run_start < 0) run_start = y;
    if (!drawn && run_start >= 0) {
      changed.push_back({run_start, y - run_start});
      run_start = -1;
    }
  };

  uint32_t* out = output;
  for (int y = 0; y < height; ++y, out += pitch) {
    const int inside = y - p.Y;
    if (inside < 0 || inside >= p.Height) {
      if (!palette_kept) std::fill_n(out, width, inside < 0 ? border.Top : border.Bottom);
      report(!palette_kept, y);
      continue;
    }
    const AxisTap tap = plan.Rows[static_cast<size_t>(inside)];
    const bool picture = row_new[tap.First] || row_new[tap.Second];
    if (!palette_kept) {
      const uint32_t colour = border.Row[plan.BorderRows[static_cast<size_t>(inside)]];
      std::fill_n(out, left, colour);
      std::fill(out + left + inner, out + width, colour);
    }
    if (picture) {
      const uint32_t* first = across(tap.First);
      if (tap.Weight == 0) {
        std::memcpy(out + left, first, inner * sizeof(uint32_t));
      } else {
        const uint32_t* second = across(tap.Second);
        draw.Mix(first, second, tap.Weight, out + left, inner);
      }
    }
    report(!palette_kept || picture, y);
  }
  report(false, height);

  for (int y = 0; y < ScreenHeight; ++y)
    if (row_new[static_cast<size_t>(y)]) {
      const size_t at = static_cast<size_t>(y) * ScreenWidth;
      std::memcpy(shown.Screen.data() + at, screen + at, ScreenWidth);
    }
  shown.Palette = beam.AtStart;
  shown.PaletteWritten = !beam.Writes.empty();
  shown.Valid = true;
}

void ScaleAcross(const ColumnPlan& plan, const uint32_t* row, uint32_t* out, DrawingPath path) {
  FunctionsOf(path).Across(plan, row, out);
}

void ForgetScaledAcross(ScaledAcross& across, size_t words) {
  for (auto& row : across.Words) row.resize(words);
  across.Row[0] = across.Row[1] = -1;
  across.LastUsed = 1;
}

// Byte by byte: in this form the compiler keeps many bytes in each vector
// operation.
void MixRowsPortable(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out,
                     size_t words) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint16_t keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
  for (size_t i = 0; i < words * 4; ++i)
    po[i] = static_cast<uint8_t>((pa[i] * keep + pb[i] * take) >> 8);
}
