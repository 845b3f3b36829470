// Screenshots (F12): the picture in the palette as it is now, as the Linux
// window saves it (screenshot.h: 1600 x 1200 enlarged, or 320 x 200 with
// pHYs), in an 8-bit palette PNG; with --screenshot=monitor, what the
// window shows, in an RGB PNG. libpng is not packaged for mingw: the
// rows are deflated with zlib and the four chunks written here. The file
// is saved under the first free numbered name (juliascape-0001.png, ...),
// never replacing one: written to a new temporary file, then moved to the
// name without replacing (MoveFileExW), the next number tried when taken.
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/pc/windows_text.h"
#include "host/win32/win32_host.h"

namespace win32_host {
namespace {

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk: its length, type, data and the CRC of type and data.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5],
                 const std::vector<uint8_t>& data) {
  Append32(out, static_cast<uint32_t>(data.size()));
  const size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Append32(out, static_cast<uint32_t>(
                    crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

// The PNG's signature and header: 8 bits a sample, of the colour type
// given (2: RGB, 3: palette), deflate, no filter, no interlace.
std::vector<uint8_t> PngStart(int width, int height, uint8_t colour_type) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Append32(header, static_cast<uint32_t>(width));
  Append32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  AppendChunk(out, "IHDR", header);
  return out;
}

// The rows (row_bytes each), each after its filter byte, 0: none, deflated
// into the IDAT chunk, and the end; false when there is no memory for it.
bool PngRows(std::vector<uint8_t>& out, const uint8_t* pixels, size_t row_bytes, int height) {
  std::vector<uint8_t> rows;
  rows.reserve((row_bytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    const uint8_t* row = pixels + static_cast<size_t>(y) * row_bytes;
    rows.insert(rows.end(), row, row + row_bytes);
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> deflated(size);
  if (compress2(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK)
    return false;
  deflated.resize(size);
  AppendChunk(out, "IDAT", deflated);
  AppendChunk(out, "IEND", {});
  return true;
}

std::vector<uint8_t> EncodePalettePng(const std::vector<uint8_t>& pixels, int width, int height,
                                      const DacPalette& palette, PixelsPerUnit aspect) {
  std::vector<uint8_t> out = PngStart(width, height, 3);
  std::vector<uint8_t> colours;
  for (const DacLevels& c : palette)
    colours.insert(colours.end(),
                   {DacLevelTo8Bit(c.Red), DacLevelTo8Bit(c.Green), DacLevelTo8Bit(c.Blue)});
  AppendChunk(out, "PLTE", colours);
  std::vector<uint8_t> physical;
  Append32(physical, aspect.X);
  Append32(physical, aspect.Y);
  physical.push_back(0);  // the unit unknown: only the ratio counts
  AppendChunk(out, "pHYs", physical);
  if (!PngRows(out, pixels.data(), static_cast<size_t>(width), height)) return {};
  return out;
}

// What the window shows (--screenshot=monitor), colour words 0x00RRGGBB,
// as an RGB PNG.
std::vector<uint8_t> EncodeOutputPng(const std::vector<uint32_t>& words, int width, int height) {
  std::vector<uint8_t> rgb;
  rgb.reserve(words.size() * 3);
  for (const uint32_t w : words)
    rgb.insert(rgb.end(), {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                           static_cast<uint8_t>(w)});
  std::vector<uint8_t> out = PngStart(width, height, 2);
  if (!PngRows(out, rgb.data(), static_cast<size_t>(width) * 3, height)) return {};
  return out;
}

std::vector<uint8_t> ScreenPng(const DacPalette& palette, ScreenshotSize size) {
  if (size == ScreenshotSize::Monitor) {
    std::vector<uint32_t> output;
    int width = 0, height = 0;
    if (!DrawOutputCopy(output, width, height)) return {};
    return EncodeOutputPng(output, width, height);
  }
  if (size == ScreenshotSize::Raw)
    return EncodePalettePng(std::vector<uint8_t>(VgaScreen, VgaScreen + ScreenPixels), ScreenWidth,
                            ScreenHeight, palette, ScreenPixelsPerUnit);
  std::vector<uint8_t> enlarged(static_cast<size_t>(EnlargedWidth) * EnlargedHeight);
  for (int y = 0; y < EnlargedHeight; ++y)
    for (int x = 0; x < EnlargedWidth; ++x)
      enlarged[static_cast<size_t>(y) * EnlargedWidth + x] = VgaScreen[y / 6 * ScreenWidth + x / 5];
  return EncodePalettePng(enlarged, EnlargedWidth, EnlargedHeight, palette, SquarePixelsPerUnit);
}

// 0, or the Windows error of the failure; name is the name saved as.
DWORD SaveUnderFirstFree(const std::string& stem, const std::vector<uint8_t>& bytes,
                         std::string& name) {
  const std::wstring temp =
      WideText("." + stem + "-" + std::to_string(GetCurrentProcessId()) + ".tmp");
  const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(file);
  const DWORD write_error = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(temp.c_str());
    return write_error != 0 ? write_error : ERROR_DISK_FULL;
  }
  for (int number = 1; number <= 9999; ++number) {
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "-%04d.png", number);
    name = stem + numbered;
    if (MoveFileExW(temp.c_str(), WideText(name).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      DeleteFileW(temp.c_str());
      return error;
    }
  }
  DeleteFileW(temp.c_str());
  return ERROR_FILE_EXISTS;
}

std::string WindowsErrorText(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = text != nullptr ? Utf8Text(text) : "error " + std::to_string(error);
  LocalFree(text);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.'))
    said.pop_back();
  return said;
}

}  // namespace

// Told in the title for a while and in one line on standard error, where
// a failure says why; the flight goes on.
void SaveScreenshotNow() {
  const std::vector<uint8_t> png = ScreenPng(State().Palette, State().Screenshots);
  std::string name = ProgramName() + "-0001.png";
  const DWORD error =
      png.empty() ? ERROR_NOT_ENOUGH_MEMORY : SaveUnderFirstFree(ProgramName(), png, name);
  const std::string done = error == 0 ? "saved " : "cannot save ";
  const std::string why = error == 0 ? "" : ": " + WindowsErrorText(error);
  ShowTitleNotice(done + name + why);
  const std::string& folder = State().FilesDirectory;
  const std::string shown =
      folder.empty()
          ? name
          : folder + (folder.ends_with('\\') || folder.ends_with('/') ? "" : "\\") + name;
  const std::string line = ProgramName() + ": " + done + shown + why;
  ConsoleWriteErrorLine(line.c_str());
}

}  // namespace win32_host
