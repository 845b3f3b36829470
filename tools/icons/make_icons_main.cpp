// scape_make_icons: flies a program on the scripted host to a chosen
// retrace and makes its icons from the picture shown then. Run when the
// programs are built:
//
//   scape_make_icons [--ico] julia|mandel RETRACE X Y WIDTH HEIGHT DIRECTORY NAME SIZE...
//
// The area X, Y, WIDTH x HEIGHT of the screen must look square (WIDTH 6/5 of
// HEIGHT). Writes DIRECTORY/NAME-SIZE.png for each SIZE given and
// DIRECTORY/NAME-window-icon.cpp, the window's icon as a source; with --ico
// also DIRECTORY/NAME.ico, Windows' icon file holding those PNGs (sizes up
// to 256), for the Windows programs' resources. The run's
// files (julia.8rw) go to the current directory. The time of day is the
// scripted host's fixed one, so the sky, and so the icons, are the same
// every build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/scripted/scripted_host.h"
#include "icon_pictures.h"
#include "platform.h"

namespace {

// What window managers show well: the title bar's and the task switcher's
// sizes are made from it without blurring much.
constexpr int WindowIconSize = 64;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "scape_make_icons: %s\n", why.c_str());
  std::exit(1);
}

int Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 1'000'000)
    Fail(std::string("not a number: ") + text);
  return static_cast<int>(value);
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

std::string WindowIconSource(std::string_view name, const RgbImage& icon) {
  std::string source = "// The window icon of " + std::string(name) +
                       ", made by scape_make_icons from the program's\n"
                       "// own picture when it was built.\n"
                       "#include \"host/window/window_icon.h\"\n\n"
                       "namespace {\n\nconstexpr uint8_t Pixels[] = {";
  size_t n = 0;
  for (const Rgb8& c : icon.Pixels)
    for (const uint8_t level : {c.Red, c.Green, c.Blue}) {
      source += n++ % 16 == 0 ? "\n   " : "";
      source += ' ' + std::to_string(level) + ',';
    }
  source += "\n};\n\n}  // namespace\n\nconst WindowIcon ProgramWindowIcon{" +
            std::to_string(icon.Width) + ", " + std::to_string(icon.Height) + ", Pixels};\n";
  return source;
}

// An .ico file: its header, a directory entry a picture, and the pictures,
// each a whole PNG file (which Windows Vista and later read in an .ico).
// Numbers are little-endian; a size of 256 is written 0.
std::vector<uint8_t> IconFile(const std::vector<std::pair<int, std::vector<uint8_t>>>& pngs) {
  std::vector<uint8_t> out;
  const auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(0);  // reserved
  put16(1);  // an icon
  put16(static_cast<uint32_t>(pngs.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(pngs.size());
  for (const auto& [size, png] : pngs) {
    out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
    out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(1);   // planes
    put16(32);  // bits a pixel
    put32(static_cast<uint32_t>(png.size()));
    put32(offset);
    offset += static_cast<uint32_t>(png.size());
  }
  for (const auto& entry : pngs) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc > 1 && std::string_view(argv[1]) == "--ico";
  if (ico) {
    --argc;
    ++argv;
  }
  if (argc < 10)
    Fail(
        "usage: scape_make_icons [--ico] julia|mandel RETRACE X Y WIDTH HEIGHT DIRECTORY NAME "
        "SIZE...");
  const std::string_view program = argv[1];
  if (program != "julia" && program != "mandel") Fail("no such program: " + std::string(program));
  const int retrace = Number(argv[2]);
  const ScreenArea area{Number(argv[3]), Number(argv[4]), Number(argv[5]), Number(argv[6])};
  if (!OnScreen(area) || !LooksSquare(area)) Fail("the area must be on the screen and look square");
  const std::string stem = std::string(argv[7]) + "/" + argv[8];

  // Esc is typed as the chosen retrace begins and read at the end of that
  // frame: the screen then holds the frame drawn after that retrace.
  HostScript script;
  script.Keys = {{static_cast<uint32_t>(retrace), 27}};
  ScriptedBegin(script);
  try {
    RunProgram(program == "julia" ? GenerateJuliaMap : GenerateMandelbrotMap);
  } catch (const ScriptedExit& exit) {
    if (exit.Code != 0) Fail("the run ended with exit code " + std::to_string(exit.Code));
  }
  const HostLog& log = ScriptedCurrentLog();
  if (log.Retraces != static_cast<uint32_t>(retrace))
    Fail("the flight had not begun by retrace " + std::to_string(retrace));

  const RgbImage picture = ScreenColours(VgaScreen, log.Palette, area);
  std::vector<std::pair<int, std::vector<uint8_t>>> ico_pngs;
  for (int i = 9; i < argc; ++i) {
    const int size = Number(argv[i]);
    if (size == 0) Fail("an icon of no size");
    const RgbImage icon = ResampleByArea(picture, size, size);
    const std::vector<uint8_t> png = EncodeRgbPng(icon.Pixels.data(), size, size);
    const std::string path = stem + "-" + std::to_string(size) + ".png";
    if (png.empty() || !WriteFile(path, png.data(), png.size())) Fail("cannot write " + path);
    if (size <= 256) ico_pngs.emplace_back(size, png);
  }
  if (ico) {
    const std::vector<uint8_t> file = IconFile(ico_pngs);
    if (!WriteFile(stem + ".ico", file.data(), file.size())) Fail("cannot write " + stem + ".ico");
  }
  const std::string source =
      WindowIconSource(argv[8], ResampleByArea(picture, WindowIconSize, WindowIconSize));
  const std::string path = stem + "-window-icon.cpp";
  if (!WriteFile(path, source.data(), source.size())) Fail("cannot write " + path);
  return 0;
}
