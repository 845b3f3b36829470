// scape_monitor_pictures: flies a program on the scripted host to a chosen
// retrace and draws the picture shown then as the window would, sharp and
// as the monitor, at several output heights, saving each as an RGB PNG:
//
//   scape_monitor_pictures julia|mandel RETRACE DIRECTORY [CROP_WIDTH CROP_HEIGHT [X Y]]
//
// For each height H of 720, 1080, 1440 and 2160 (outputs 16:9), writes
// DIRECTORY/monitor-H.png (the preset the size chooses), monitor-lines-H.png,
// monitor-lightgap-H.png and monitor-soft-H.png (each preset whatever the
// size) and DIRECTORY/sharp-H.png; with a crop, only the
// part of that size at the raster's top left corner, pixel for pixel, which
// is what shows lines and grille undistorted; with X and Y too, the part
// centred on the picture's pixel (X, Y) of its 320 x 200 (kept inside the
// output). The run's files (julia.8rw) go to the current directory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/monitor/monitor_drawing.h"
#include "host/picture/screenshot.h"
#include "host/scripted/scripted_host.h"
#include "platform.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "scape_monitor_pictures: %s\n", why.c_str());
  std::exit(1);
}

int Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 1'000'000)
    Fail(std::string("not a number: ") + text);
  return static_cast<int>(value);
}

void WritePng(const std::string& path, const std::vector<uint32_t>& output, int width, int x0,
              int y0, int w, int h) {
  std::vector<Rgb8> rgb;
  rgb.reserve(static_cast<size_t>(w) * h);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint32_t c = output[static_cast<size_t>(y) * width + x];
      rgb.push_back(
          {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  const std::vector<uint8_t> png = EncodeRgbPng(rgb.data(), w, h);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (png.empty() || !out.flush()) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6 && argc != 8)
    Fail(
        "usage: scape_monitor_pictures julia|mandel RETRACE DIRECTORY [CROP_WIDTH CROP_HEIGHT [X "
        "Y]]");
  const std::string_view program = argv[1];
  if (program != "julia" && program != "mandel") Fail("no such program: " + std::string(program));
  const int retrace = Number(argv[2]);
  const std::string directory = argv[3];
  const int crop_w = argc >= 6 ? Number(argv[4]) : 0, crop_h = argc >= 6 ? Number(argv[5]) : 0;
  const bool centred = argc == 8;
  const int centre_x = centred ? Number(argv[6]) : 0, centre_y = centred ? Number(argv[7]) : 0;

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
  BeamPalette beam;
  ResetBeamPalette(beam, log.Palette);

  for (const int height : {720, 1080, 1440, 2160}) {
    const int width = height * 16 / 9;
    std::vector<uint32_t> output(static_cast<size_t>(width) * height);
    std::vector<OutputRows> changed;
    // The crop's corner: the rectangle's, or where the crop is centred on
    // the picture's pixel, kept inside the output.
    const auto corner = [&](int left, int top, int x, int y, int picture_width,
                            int picture_height) {
      if (!centred) return std::pair<int, int>{left, top};
      const int cx = x + (2 * centre_x + 1) * picture_width / (2 * ScreenWidth);
      const int cy = y + (2 * centre_y + 1) * picture_height / (2 * ScreenHeight);
      return std::pair<int, int>{std::clamp(cx - crop_w / 2, 0, std::max(0, width - crop_w)),
                                 std::clamp(cy - crop_h / 2, 0, std::max(0, height - crop_h))};
    };
    const auto save = [&](const char* name, std::pair<int, int> at) {
      const auto [x, y] = at;
      const int w = crop_w > 0 ? std::min(crop_w, width - x) : width;
      const int h = crop_h > 0 ? std::min(crop_h, height - y) : height;
      WritePng(directory + "/" + name + "-" + std::to_string(height) + ".png", output, width,
               crop_w > 0 ? x : 0, crop_h > 0 ? y : 0, w, h);
    };
    const std::pair<std::optional<MonitorPreset>, const char*> looks[] = {
        {std::nullopt, "monitor"},
        {MonitorPreset::Lines, "monitor-lines"},
        {MonitorPreset::LightGap, "monitor-lightgap"},
        {MonitorPreset::Soft, "monitor-soft"}};
    for (const auto& [preset, name] : looks) {
      const MonitorPlan plan = PlanMonitor(width, height, true, preset);
      ShownPicture shown;
      MonitorRows rows;
      DrawMonitorRefresh(plan, beam, VgaScreen, output.data(), static_cast<size_t>(width), shown,
                         rows, changed);
      save(name, corner(plan.X, plan.Y, plan.PictureX, plan.PictureY, plan.PictureWidth,
                        plan.PictureHeight));
    }
    {
      const OutputPlan plan = PlanOutput(width, height);
      ShownPicture shown;
      DrawingRows rows;
      DrawRefresh(plan, beam, VgaScreen, output.data(), static_cast<size_t>(width), shown, rows,
                  changed);
      save("sharp", corner(plan.Layout.X, plan.Layout.Y, plan.Layout.X, plan.Layout.Y,
                           plan.Layout.Width, plan.Layout.Height));
    }
  }
  return 0;
}
