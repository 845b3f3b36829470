#include "host/picture/palette_png.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <new>

#include "host/pc/beam_palette.h"
#include "platform.h"

namespace {

// libdeflate's fastest level; 2 saves 6 % of the bytes for a third more time.
constexpr int DeflateLevel = 1;

constexpr uint8_t SubFilter = 1;              // each byte less the one on its left, modulo 256
constexpr size_t RowBytes = 1 + ScreenWidth;  // the filter byte, then the row
constexpr size_t FilteredBytes = RowBytes * ScreenHeight;

constexpr std::array<uint8_t, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t ChunkOverhead = 12;  // length, type, CRC
constexpr size_t HeaderBytes = 13;
constexpr size_t PaletteBytes = 3 * 256;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

// Opens a chunk: its length and type. Its data follow, then EndChunk.
size_t BeginChunk(std::vector<uint8_t>& out, const char (&type)[5], size_t length) {
  Put32(out, static_cast<uint32_t>(length));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  return start;
}

// Closes the chunk begun at start with the CRC of its type and data.
void EndChunk(std::vector<uint8_t>& out, size_t start) {
  Put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

}  // namespace

PalettePngWriter::PalettePngWriter()
    : compressor_(libdeflate_alloc_compressor(DeflateLevel)), rows_(FilteredBytes) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

PalettePngWriter::~PalettePngWriter() { libdeflate_free_compressor(compressor_); }

size_t PalettePngWriter::Bound() {
  // libdeflate's own bound for the rows, which covers storing them.
  return Signature.size() + 4 * ChunkOverhead + HeaderBytes + PaletteBytes +
         libdeflate_zlib_compress_bound(nullptr, FilteredBytes);
}

void PalettePngWriter::Write(const uint8_t* screen, const DacPalette& palette,
                             std::vector<uint8_t>& png) {
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* in = screen + y * ScreenWidth;
    uint8_t* out = rows_.data() + y * RowBytes;
    out[0] = SubFilter;
    out[1] = in[0];  // the pixel left of the first is taken as 0
    for (int x = 1; x < ScreenWidth; ++x) out[1 + x] = static_cast<uint8_t>(in[x] - in[x - 1]);
  }

  png.clear();
  png.reserve(Bound());
  png.insert(png.end(), Signature.begin(), Signature.end());

  size_t chunk = BeginChunk(png, "IHDR", HeaderBytes);
  Put32(png, ScreenWidth);
  Put32(png, ScreenHeight);
  // 8 bits a sample, colour type 3 (palette indices), deflate, the five
  // filters, not interlaced.
  const uint8_t form[5] = {8, 3, 0, 0, 0};
  png.insert(png.end(), form, form + 5);
  EndChunk(png, chunk);

  chunk = BeginChunk(png, "PLTE", PaletteBytes);
  for (const DacLevels& c : palette) {
    const uint32_t word = ColourWord(c);  // 0xRRGGBB, each level made 8-bit
    const uint8_t rgb[3] = {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word)};
    png.insert(png.end(), rgb, rgb + 3);
  }
  EndChunk(png, chunk);

  // The IDAT's length is known once the rows are deflated into place.
  const size_t length_at = png.size();
  chunk = BeginChunk(png, "IDAT", 0);
  const size_t data_at = png.size();
  png.resize(data_at + libdeflate_zlib_compress_bound(compressor_, FilteredBytes));
  const size_t deflated = libdeflate_zlib_compress(compressor_, rows_.data(), FilteredBytes,
                                                   png.data() + data_at, png.size() - data_at);
  // The bound holds every input, so deflating cannot run out of room.
  png.resize(data_at + deflated);
  for (int i = 0; i < 4; ++i)
    png[length_at + i] = static_cast<uint8_t>(static_cast<uint32_t>(deflated) >> (24 - 8 * i));
  EndChunk(png, chunk);

  chunk = BeginChunk(png, "IEND", 0);
  EndChunk(png, chunk);
}
