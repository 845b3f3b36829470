#include "host/picture/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <new>

#include "host/pc/unfinished_files.h"
#include "platform.h"

namespace {

// ---- Encoding ------------------------------------------------------------

extern "C" void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

extern "C" void NoPngFlush(png_structp) {}

// libpng reports errors by longjmp to the setjmp below; the message is not
// wanted (the caller reports the failure), nor are warnings.
extern "C" void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
extern "C" void OnPngWarning(png_structp, png_const_charp) {}

// A palette image has one byte a pixel and a palette; an RGB image three
// bytes a pixel and none (palette null). No object with a destructor lives
// in this frame across the setjmp, so that the longjmp skips nothing that
// would need running.
bool WritePng(std::vector<uint8_t>& out, const uint8_t* pixels, int width, int height,
              const png_color* palette, PixelsPerUnit aspect) {
  const int colour_type = palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  const size_t row_bytes = static_cast<size_t>(width) * (palette != nullptr ? 1 : 3);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendPngBytes, NoPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) png_set_PLTE(png, info, palette, 256);
  png_set_pHYs(png, info, aspect.X, aspect.Y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- Placing -------------------------------------------------------------

// A file of ours that goes again unless kept; until then a fatal end
// removes it too (unfinished_files.h).
struct TemporaryFile {
  std::string Name;
  int Fd = -1;
  int Slot = -1;
  bool Kept = false;
  ~TemporaryFile() {
    if (Fd >= 0) close(Fd);
    if (!Name.empty() && !Kept) unlink(Name.c_str());
    MarkFinished(Slot);
  }
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new hidden file beside stem, exclusively: no existing file is
// ever opened in its place. The mode is the usual one, less the umask.
bool CreateTemporary(const std::string& stem, TemporaryFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "-%ld-%d.tmp", static_cast<long>(getpid()), attempt);
    std::string name = DirectoryOf(stem);
    name += '.';
    name += BaseOf(stem);
    name += suffix;
    const int fd = CreateUnfinishedFile(name.c_str(), O_WRONLY | O_CLOEXEC, file.Slot);
    if (fd >= 0) {
      file.Name = std::move(name);
      file.Fd = fd;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;  // errno is EEXIST
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool Exists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 || errno != ENOENT;
}

constexpr int LastNumber = 999'999;  // the search ends somewhere

int FirstFreeNumber(const std::string& stem) {
  int number = 1;
  while (number < LastNumber && Exists(NumberedName(stem, number))) ++number;
  return number;
}

// Gives from the complete file the name, unless that name is taken (errno
// EEXIST). link never replaces a name; where a file system has no hard
// links, a rename that refuses to replace does the same.
bool GiveName(const std::string& from, const std::string& to, bool& moved) {
  moved = false;
  if (link(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    moved = true;
    return true;
  }
  return false;
}

// The PNG of the pixels, or nothing when it cannot be made (out of memory).
std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height,
                               const png_color* palette, PixelsPerUnit aspect) {
  std::vector<uint8_t> out;
  try {
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 2 + 2048);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (!WritePng(out, pixels, width, height, palette, aspect)) return {};
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height,
                                      const std::array<Rgb8, 256>& palette, PixelsPerUnit aspect) {
  png_color colours[256];
  for (size_t i = 0; i < palette.size(); ++i)
    colours[i] = {palette[i].Red, palette[i].Green, palette[i].Blue};
  return EncodePng(pixels, width, height, colours, aspect);
}

std::vector<uint8_t> EncodeRgbPng(const Rgb8* pixels, int width, int height) {
  // Rgb8 is three bytes with no padding (checked in the header), so the
  // pixels are the rows of bytes libpng takes.
  return EncodePng(reinterpret_cast<const uint8_t*>(pixels), width, height, nullptr, {1, 1});
}

std::vector<uint8_t> EncodeOutputPng(const uint32_t* output, size_t pitch, int width, int height) {
  std::vector<Rgb8> pixels;
  try {
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return {};
  }
  Rgb8* to = pixels.data();
  for (int y = 0; y < height; ++y, output += pitch)
    for (int x = 0; x < width; ++x, ++to) {
      const uint32_t word = output[x];
      *to = {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
             static_cast<uint8_t>(word)};
    }
  return EncodeRgbPng(pixels.data(), width, height);
}

std::vector<uint8_t> EncodeScreenPng(const uint8_t* screen, const DacPalette& palette,
                                     ScreenshotSize size) {
  std::array<Rgb8, 256> colours{};
  for (size_t i = 0; i < palette.size(); ++i)
    colours[i] = {DacLevelTo8Bit(palette[i].Red), DacLevelTo8Bit(palette[i].Green),
                  DacLevelTo8Bit(palette[i].Blue)};
  if (size == ScreenshotSize::Raw)
    return EncodeIndexedPng(screen, ScreenWidth, ScreenHeight, colours, ScreenPixelsPerUnit);

  std::vector<uint8_t> enlarged;
  try {
    enlarged.resize(size_t{EnlargedWidth} * EnlargedHeight);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Each source row is widened once, into the first of its six rows.
  uint8_t* to = enlarged.data();
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* from = screen + y * ScreenWidth;
    for (int x = 0; x < EnlargedWidth; ++x) to[x] = from[x / 5];
    for (int copy = 1; copy < 6; ++copy) std::copy_n(to, EnlargedWidth, to + copy * EnlargedWidth);
    to += 6 * EnlargedWidth;
  }
  return EncodeIndexedPng(enlarged.data(), EnlargedWidth, EnlargedHeight, colours,
                          SquarePixelsPerUnit);
}

std::string NumberedName(const std::string& stem, int number, const char* extension) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%04d", number);
  return stem + suffix + extension;
}

SaveResult SaveUnderFirstFreeName(const std::string& stem, std::span<const uint8_t> bytes) {
  // The first free name is looked for first, so that a failure can name the
  // file it was to be; the link below still never takes a name that has
  // meanwhile become taken.
  int number = FirstFreeNumber(stem);
  SaveResult result{NumberedName(stem, number), 0};

  TemporaryFile file;
  if (!CreateTemporary(stem, file) || !WriteAll(file.Fd, bytes)) {
    result.Error = errno;
    return result;
  }
  const int fd = file.Fd;
  file.Fd = -1;
  if (close(fd) != 0) {
    result.Error = errno;
    return result;
  }
  for (;; ++number) {
    result.Name = NumberedName(stem, number);
    bool moved = false;
    if (GiveName(file.Name, result.Name, moved)) {
      file.Kept = moved;  // a linked file's temporary name goes
      return result;
    }
    if (errno != EEXIST || number >= LastNumber) {
      result.Error = errno;
      return result;
    }
  }
}

SaveResult SaveScreenshot(const std::string& stem, const uint8_t* screen, const DacPalette& palette,
                          ScreenshotSize size) {
  const std::vector<uint8_t> png = EncodeScreenPng(screen, palette, size);
  if (png.empty()) return {NumberedName(stem, FirstFreeNumber(stem)), ENOMEM};
  return SaveUnderFirstFreeName(stem, png);
}
