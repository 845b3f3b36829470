#include "png_reader.h"

#include <csetjmp>
#include <cstring>

namespace {

struct Source {
  const std::vector<uint8_t>* Bytes;
  size_t At;
};

extern "C" void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->At + n > s->Bytes->size()) png_error(png, "short");
  std::memcpy(out, s->Bytes->data() + s->At, n);
  s->At += n;
}

}  // namespace

void ReadPng(const std::vector<uint8_t>& bytes, ReadBack& r) {
  Source source{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    r.Ok = false;
    return;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_read_info(png, info);
  png_get_IHDR(png, info, &r.Width, &r.Height, &r.BitDepth, &r.ColourType, nullptr, nullptr,
               nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count)) r.Palette.assign(colours, colours + count);
  r.HasAspect = png_get_pHYs(png, info, &r.PerUnitX, &r.PerUnitY, &r.Unit) != 0;
  const size_t row_bytes = png_get_rowbytes(png, info);
  r.Pixels.resize(row_bytes * r.Height);
  for (png_uint_32 y = 0; y < r.Height; ++y)
    png_read_row(png, r.Pixels.data() + y * row_bytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  r.Ok = true;
}
