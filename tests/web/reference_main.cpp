// What the native engine computes, for the browser test to hold the pages
// against.
//
//   scape_reference PROGRAM DIRECTORY X,Y,HEADING...
//
// PROGRAM is juliascape or mandelscape. Into DIRECTORY it writes:
//   rows-X-Y-HEADING.bin  rows 100..198 of the landscape (320 bytes a row)
//                         seen from each camera given;
//   run.json              a whole run on the scripted host ended by Esc: its
//                         console and error lines, its exit code and the
//                         retrace at which the flight's first frame began;
//   break.json            the same for a run ended by Ctrl-Break at once;
//   julia.8rw             for juliascape, the file that whole run wrote.
//
//   scape_reference scale WIDTH HEIGHT REFRESH OUTPUT [yes]
//
// writes to OUTPUT what the window shows of a refresh in an output of
// WIDTH x HEIGHT pixels with its sharp scaling: R, G, B, A bytes, row by
// row. REFRESH holds the refresh as the page composed it: 64000 words of
// the picture and then 202 of the border (above, beside each row, below),
// each the canvas's R, G, B, A bytes. A last argument "yes" adds the
// overscan border: the picture and its border in the monitor's raster
// (monitor_look.h), black beyond.
//
//   scape_reference monitor WIDTH HEIGHT BORDER REFRESH OUTPUT
//
// the same for the monitor's look (--monitor=crt), BORDER yes or no, drawn
// by the portable reference (monitor_drawing.h) from the refresh's
// composed rows.
//
//   scape_reference png FILE OUTPUT
//
// reads the 8-bit PNG FILE with libpng, writes its pixels (a byte each) to
// OUTPUT and prints its header and palette as JSON.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/monitor/monitor_drawing.h"
#include "host/monitor/monitor_look.h"
#include "host/picture/composed_scaling.h"
#include "host/picture/picture_scaling.h"
#include "host/scripted/scripted_host.h"
#include "platform.h"
#include "png_reader.h"
#include "render/ray_table.h"
#include "render/voxel_caster.h"
#include "test_buffers.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

constexpr int FirstLandscapeRow = 100;
constexpr int LandscapeRows = 99;  // 100..198

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "scape_reference: %s\n", why.c_str());
  std::exit(1);
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 32) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string QuotedList(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Quoted(lines[i]);
  return out + "]";
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Fail("cannot write " + path);
}

// The retrace that had begun when the flight first read the keyboard: its
// first frame began there.
uint32_t FlightStartRetrace(const HostLog& log) {
  uint32_t retraces = 0;
  for (const LoggedEvent& e : log.Events) {
    if (e.Kind == HostEvent::Retrace) retraces = e.A;
    if (e.Kind == HostEvent::ReadKey) return retraces;
  }
  Fail("the run never read a key");
}

// The run's lines and exit code, and any further members given.
void WriteRun(const std::string& path, const HostLog& log, const std::string& more = "") {
  WriteText(path, "{\"console\": " + QuotedList(log.Console) +
                      ", \"errors\": " + QuotedList(log.ErrorConsole) +
                      ", \"exit\": " + std::to_string(log.ExitCode) + more + "}\n");
}

std::vector<uint32_t> ReadWords(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint32_t> words(count);
  in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(count * 4));
  if (!in) Fail("cannot read " + std::to_string(count) + " words from " + path);
  return words;
}

// R, G, B, A bytes (little-endian 0xAABBGGRR) as 0x00RRGGBB and back.
uint32_t WindowWord(uint32_t canvas) {
  return (canvas & 0xFFu) << 16 | (canvas & 0xFF00u) | (canvas >> 16 & 0xFFu);
}
uint32_t CanvasWord(uint32_t window) { return 0xFF000000u | WindowWord(window); }

void WriteCanvas(const std::string& output, std::vector<uint32_t>& out) {
  for (uint32_t& w : out) w = CanvasWord(w);
  std::ofstream file(output, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()),
             static_cast<std::streamsize>(out.size() * 4));
  if (!file) Fail("cannot write " + output);
}

// The sharp picture, with the overscan border (border) in the monitor's
// raster: the picture in the raster's rectangle for it, the border around
// it within the raster, black beyond.
int Scale(int width, int height, const std::string& refresh, const std::string& output,
          bool border) {
  if (width < 1 || height < 1) Fail("not an output size");
  std::vector<uint32_t> words = ReadWords(refresh, ScreenPixels + 202);
  for (uint32_t& w : words) w = WindowWord(w);
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  int x = 0, y = 0, raster_width = width, raster_height = height;
  PictureLayout layout = LayOutPicture(width, height);
  if (border) {
    const MonitorPlan plan = PlanMonitor(width, height, true);
    x = plan.X, y = plan.Y, raster_width = plan.RasterWidth, raster_height = plan.RasterHeight;
    layout = LayOutPicture(plan.PictureWidth, plan.PictureHeight);
    layout.X += plan.PictureX - plan.X;
    layout.Y += plan.PictureY - plan.Y;
  }
  SharpScaler scaler = PlanSharpScaler(layout);
  DrawScaledOutput(
      scaler, words.data(), words[ScreenPixels], words[ScreenPixels + 201],
      words.data() + ScreenPixels + 1,
      &out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)],
      static_cast<size_t>(width), raster_width, raster_height);
  WriteCanvas(output, out);
  return 0;
}

// The monitor's look of a composed refresh, row by row as the reference
// draws it: each raster row's composed rows scaled across and combined.
int Monitor(int width, int height, const std::string& border, const std::string& refresh,
            const std::string& output) {
  if (width < 1 || height < 1) Fail("not an output size");
  if (border != "yes" && border != "no") Fail("the border is yes or no");
  std::vector<uint32_t> words = ReadWords(refresh, ScreenPixels + 202);
  for (uint32_t& w : words) w = WindowWord(w);
  const MonitorPlan plan = PlanMonitor(width, height, border == "yes");
  // Composed row r: the border above, a picture row with its border
  // beside it, the border below; padded for the scaling's reads.
  const int side = (plan.ComposedWidth - ScreenWidth) / 2;
  std::vector<uint32_t> composed(static_cast<size_t>(plan.ComposedWidth) + 8);
  const auto compose = [&](int r) {
    const uint32_t beside = r == ComposedTop      ? words[ScreenPixels]
                            : r == ComposedBottom ? words[ScreenPixels + 201]
                                                  : words[ScreenPixels + static_cast<size_t>(r)];
    std::fill(composed.begin(), composed.end(), beside);
    if (r != ComposedTop && r != ComposedBottom)
      std::copy_n(&words[static_cast<size_t>(r - 1) * ScreenWidth], ScreenWidth,
                  composed.begin() + side);
  };
  const size_t across_words = plan.Across.Blocks.size() * 8 + 8;
  std::vector<uint32_t> a(across_words), b(across_words);
  const auto scaled = [&](int r, std::vector<uint32_t>& row) {
    compose(r);
    ScaleAcross(plan.Across, composed.data(), row.data(), DrawingPath::Portable);
  };
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < plan.RasterHeight; ++y) {
    const MonitorRow& row = plan.Rows[static_cast<size_t>(y)];
    if (row.A == NoComposedRow) continue;
    scaled(row.A, a);
    if (row.B != NoComposedRow) scaled(row.B, b);
    const bool two = row.B != NoComposedRow;
    CombineMonitorRow(plan, row, a.data(), two ? b.data() : nullptr,
                      &out[static_cast<size_t>(plan.Y + y) * static_cast<size_t>(width) +
                           static_cast<size_t>(plan.X)],
                      MonitorPath::Portable);
  }
  WriteCanvas(output, out);
  return 0;
}

int ReadBackPng(const std::string& file, const std::string& output) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ReadBack r;
  ReadPng(bytes, r);
  std::string palette;
  for (const png_color& c : r.Palette)
    for (const int v : {c.red, c.green, c.blue}) {
      if (!palette.empty()) palette += ',';
      palette += std::to_string(v);
    }
  std::printf(
      "{\"ok\": %s, \"width\": %u, \"height\": %u, \"bitDepth\": %d, \"colourType\": %d, "
      "\"aspect\": %s, \"palette\": [%s]}\n",
      r.Ok ? "true" : "false", static_cast<unsigned>(r.Width), static_cast<unsigned>(r.Height),
      r.BitDepth, r.ColourType, r.HasAspect ? "true" : "false", palette.c_str());
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(r.Pixels.data()),
            static_cast<std::streamsize>(r.Pixels.size()));
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 6 || argc == 7) && std::string(argv[1]) == "scale")
    return Scale(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5],
                 argc == 7 && std::string(argv[6]) == "yes");
  if (argc == 7 && std::string(argv[1]) == "monitor")
    return Monitor(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5], argv[6]);
  if (argc == 4 && std::string(argv[1]) == "png") return ReadBackPng(argv[2], argv[3]);
  if (argc < 3) Fail("usage: scape_reference PROGRAM DIRECTORY X,Y,HEADING...");
  const std::string program = argv[1];
  const std::string directory = argv[2];
  HeightMapGenerator generate = nullptr;
  if (program == "juliascape") generate = GenerateJuliaMap;
  if (program == "mandelscape") generate = GenerateMandelbrotMap;
  if (generate == nullptr) Fail("no program " + program);
  if (chdir(directory.c_str()) != 0) Fail("no directory " + directory);

  // The world tables in this process, as the driver builds them.
  UseTestBuffers();
  ScriptedBegin(HostScript{});
  try {
    generate();
  } catch (const ScriptedExit& e) {
    Fail("the heightmap failed with exit code " + std::to_string(e.Code));
  }
  BuildColourMap();
  BuildProjectionTable();
  for (int i = 3; i < argc; ++i) {
    unsigned x = 0, y = 0, heading = 0;
    char end = 0;
    if (std::sscanf(argv[i], "%u,%u,%u%c", &x, &y, &heading, &end) != 3)
      Fail(std::string("not a camera: ") + argv[i]);
    Camera = CameraState{static_cast<uint16_t>(x),
                         static_cast<uint16_t>(y),
                         static_cast<uint16_t>(heading),
                         0,
                         0,
                         0};
    BuildRayTable();
    CastVoxelColumns();
    const std::string name = "rows-" + std::to_string(x) + "-" + std::to_string(y) + "-" +
                             std::to_string(heading) + ".bin";
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(VgaScreen + FirstLandscapeRow * ScreenWidth),
              LandscapeRows * ScreenWidth);
    if (!out) Fail("cannot write " + name);
  }

  // Whole runs, each in a fresh child process; the one ended by Esc last,
  // so that julia.8rw is the file a complete run leaves.
  HostScript broken;
  broken.Keys = {ScriptedKey{1, 0, false, true}};
  WriteRun("break.json", RunScripted(broken, [generate] { RunProgram(generate); }));

  HostScript escaped;
  escaped.Keys = {ScriptedKey{1, 27}};
  const HostLog log = RunScripted(escaped, [generate] { RunProgram(generate); });
  WriteRun("run.json", log, ", \"flightRetrace\": " + std::to_string(FlightStartRetrace(log)));
  return 0;
}
