// The monitor's look as a user sees it: --monitor=crt in the window is the
// monitor's drawing of the display memory, its scanned lines and its
// border; --monitor=sharp (given, or from the settings file) is the sharp
// picture as it always was; --border=yes shows key I's timing colours
// beside the picture at the window's first size; --screenshot=monitor
// saves what the window shows; the .mp4 of a crt run is the monitor's look
// at 1440x1080 and the .mkv stays the display memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "host/monitor/monitor_drawing.h"
#include "host/monitor/monitor_look.h"
#include "host/picture/picture_scaling.h"
#include "png_reader.h"
#include "test_support.h"

namespace {

constexpr const char* Clock = "--clock=12:00:00.00";
constexpr auto ToolLimit = std::chrono::milliseconds(60000);

// A run of juliascape in a window, up to its first window shown, in flight
// with its picture held still (the three layers off), unless told to fly.
struct WindowRun {
  TempDirectory Dir;
  ChildProcess Child;
  WindowId Window = 0;
  WindowRun(const std::vector<std::string>& options, bool hold_still)
      : Child(Arguments(options), Dir.Path()) {
    Window = ShownWindow(Child);
    if (Window == 0) return;
    std::this_thread::sleep_until(Child.Started() + InFlight);
    if (hold_still) {
      EXPECT_TRUE(TypeKeys(Window, {"3", "2", "1"}));
      std::this_thread::sleep_for(300ms);  // a key acts in the frame after it is read
    }
  }
  static std::vector<std::string> Arguments(const std::vector<std::string>& options) {
    std::vector<std::string> argv{JuliascapePath, Clock};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  // F12, once its line on standard error says it was saved: the file.
  ReadBack Screenshot() {
    EXPECT_TRUE(TypeKeys(Window, {"F12"}));
    EXPECT_TRUE(Child.WaitForStderr("saved juliascape-0001.png", RunLimit));
    ReadBack png;
    ReadPng(ReadFileBytes(Dir.File("juliascape-0001.png")), png);
    EXPECT_TRUE(png.Ok);
    return png;
  }
  void End() {
    EXPECT_TRUE(TypeKeys(Window, {"Escape"}));
    EXPECT_EQ(Child.Wait(RunLimit).ExitCode, 0);
  }
};

// The raw screenshot's palette as the refresh's beam, which wrote nothing
// while it was scanned.
BeamPalette BeamOf(const ReadBack& raw) {
  BeamPalette beam;
  for (size_t i = 0; i < 256; ++i)
    beam.AtStart[i] = uint32_t{raw.Palette[i].red} << 16 | uint32_t{raw.Palette[i].green} << 8 |
                      raw.Palette[i].blue;
  return beam;
}

bool IsRaw(const ReadBack& png) {
  return png.Ok && png.Width == 320 && png.Height == 200 && png.Palette.size() == 256;
}

// The pixels as the window shows them: X gives 0x00RRGGBB, or with its
// unused byte set, which is no part of the colour.
std::vector<uint32_t> Colours(std::vector<uint32_t> pixels) {
  for (uint32_t& p : pixels) p &= 0xFFFFFFu;
  return pixels;
}

// Of the rows' brightness down the picture, the frequency (in cycles over
// the picture's height) that is strongest between lowest and the highest
// the rows can show: where the rows' brightness repeats.
int StrongestRowFrequency(const std::vector<uint32_t>& pixels, int width, const MonitorPlan& p,
                          int lowest) {
  std::vector<double> brightness(static_cast<size_t>(p.PictureHeight));
  for (int y = 0; y < p.PictureHeight; ++y) {
    double sum = 0;
    const uint32_t* row = &pixels[static_cast<size_t>(p.PictureY + y) * width + p.PictureX];
    for (int x = 0; x < p.PictureWidth; ++x)
      sum += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
    brightness[static_cast<size_t>(y)] = sum;
  }
  const int n = p.PictureHeight;
  int strongest = 0;
  double most = -1;
  for (int k = lowest; k < n / 2; ++k) {
    double re = 0, im = 0;
    for (int y = 0; y < n; ++y) {
      const double angle = 2 * M_PI * k * y / n;
      re += brightness[static_cast<size_t>(y)] * std::cos(angle);
      im -= brightness[static_cast<size_t>(y)] * std::sin(angle);
    }
    const double magnitude = re * re + im * im;
    if (magnitude > most) most = magnitude, strongest = k;
  }
  return strongest;
}

// Whether every pixel of the rectangle is black.
bool AllBlack(const std::vector<uint32_t>& pixels, int width, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu) != 0) return false;
  return true;
}

// The colours of the overscan's strip left of the picture, a row at a
// time, when each of its rows is one colour; empty otherwise.
std::vector<uint32_t> LeftStripRows(const std::vector<uint32_t>& pixels, int width,
                                    const MonitorPlan& p) {
  std::vector<uint32_t> colours;
  for (int y = p.PictureY; y < p.PictureY + p.PictureHeight; ++y) {
    const uint32_t* row = &pixels[static_cast<size_t>(y) * width];
    const uint32_t colour = row[p.X] & 0xFFFFFFu;
    for (int x = p.X; x < p.PictureX; ++x)
      if ((row[x] & 0xFFFFFFu) != colour) return {};
    colours.push_back(colour);
  }
  return colours;
}

// --monitor=crt at 1920x1080: the window shows exactly what the monitor's
// drawing makes of the display memory (the raw screenshot) for its size,
// and for its new size once resized;
// the rows' brightness repeats once a row of the picture (the preset at
// 1080 rows draws each row's two lines as one beam) and not at any other
// frequency more strongly, which the sharp picture's do not; the raster
// is the overscan's and the picture's, black around it. (Where the timing
// colours fall depends on when the engine writes them, the host's clock:
// the sharp picture's border shows them below.)
TEST(MonitorWindow, CrtShowsTheMonitorsDrawingItsLinesAndItsBorder) {
  SKIP_WITHOUT_DISPLAY();
  PrivateXServer server("1920x1080x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  const ScopedDisplay display(server.Name());
  WindowRun run({"--monitor=crt", "--window=1920x1080", "--screenshot=raw"}, true);
  ASSERT_NE(run.Window, 0u);
  ASSERT_EQ(SizeOfWindow(run.Window), (WindowSize{1920, 1080}));
  const std::vector<uint32_t> seen = Colours(CaptureWindow(run.Window));
  // Resized, the window shows the monitor planned for its new size.
  ASSERT_TRUE(ResizeWindow(run.Window, WindowSize{1280, 720}));
  std::this_thread::sleep_for(300ms);
  const std::vector<uint32_t> resized = Colours(CaptureWindow(run.Window));
  const ReadBack raw = run.Screenshot();
  ASSERT_TRUE(IsRaw(raw));
  std::vector<uint32_t> expected_resized(size_t{1280} * 720);
  {
    ShownPicture shown;
    MonitorRows rows;
    std::vector<OutputRows> changed;
    DrawMonitorRefresh(PlanMonitor(1280, 720, true), BeamOf(raw), raw.Pixels.data(),
                       expected_resized.data(), 1280, shown, rows, changed, MonitorPath::Portable);
  }
  EXPECT_EQ(Differences(resized, expected_resized, 1280), "") << "not drawn anew at 1280x720";

  const MonitorPlan plan = PlanMonitor(1920, 1080, true);
  ASSERT_EQ(plan.Preset, MonitorPreset::LightGap);
  std::vector<uint32_t> expected(size_t{1920} * 1080);
  ShownPicture shown;
  MonitorRows rows;
  std::vector<OutputRows> changed;
  DrawMonitorRefresh(plan, BeamOf(raw), raw.Pixels.data(), expected.data(), 1920, shown, rows,
                     changed, MonitorPath::Portable);
  EXPECT_EQ(Differences(seen, expected, 1920), "") << "not the monitor's drawing";

  // A picture row is PictureHeight / 200 output rows: the line structure.
  EXPECT_EQ(StrongestRowFrequency(seen, 1920, plan, 100), ScreenHeight);
  // The sharp picture of the same memory has no such structure.
  std::vector<uint32_t> sharp(size_t{1920} * 1080);
  ShownPicture sharp_shown;
  DrawingRows sharp_rows;
  DrawRefresh(PlanOutput(1920, 1080), BeamOf(raw), raw.Pixels.data(), sharp.data(), 1920,
              sharp_shown, sharp_rows, changed);
  EXPECT_NE(StrongestRowFrequency(sharp, 1920, plan, 100), ScreenHeight);

  // The raster with its overscan is centred, black outside it.
  ASSERT_GT(plan.X, 0);
  EXPECT_TRUE(AllBlack(seen, 1920, 0, 0, plan.X, 1080));
  EXPECT_TRUE(AllBlack(seen, 1920, plan.X + plan.RasterWidth, 0, 1920, 1080));
  run.End();
}

// --monitor=sharp, given on the command line or read from the settings
// file, and no option at all: the window is the sharp scaling of the
// display memory exactly, as it always was.
TEST(MonitorWindow, SharpIsTheSharpPictureByteForByte) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory files;
  const std::string settings = files.File("settings.conf");
  std::ofstream(settings) << "monitor = sharp\nborder = no\n";
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--monitor=sharp"}, {"--monitor=sharp", "--border=no"}, {"--settings=" + settings}};
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options.empty() ? "no option" : options.back());
    std::vector<std::string> argv = options;
    argv.push_back("--screenshot=raw");
    WindowRun run(argv, true);
    ASSERT_NE(run.Window, 0u);
    const WindowSize size = SizeOfWindow(run.Window);
    ASSERT_EQ(size, (WindowSize{960, 720}));
    const std::vector<uint32_t> seen = Colours(CaptureWindow(run.Window));
    const ReadBack raw = run.Screenshot();
    ASSERT_TRUE(IsRaw(raw));
    std::vector<uint32_t> expected(size_t{960} * 720);
    ShownPicture shown;
    DrawingRows rows;
    std::vector<OutputRows> changed;
    DrawRefresh(PlanOutput(960, 720), BeamOf(raw), raw.Pixels.data(), expected.data(), 960, shown,
                rows, changed, DrawingPath::Portable);
    EXPECT_EQ(Differences(seen, expected, 960), "");
    run.End();
  }
}

// --border=yes with the sharp picture at the window's first size (960 x
// 720, where the 4:3 picture leaves no border of its own): the picture
// inside the overscan as the monitor lays it out, black around it, and
// key I's timing colours as bands in the overscan, a row one colour.
TEST(MonitorWindow, TheBorderShowsKeyIsBandsAtTheFirstSize) {
  SKIP_WITHOUT_DISPLAY();
  WindowRun run({"--border=yes"}, false);
  ASSERT_NE(run.Window, 0u);
  ASSERT_EQ(SizeOfWindow(run.Window), (WindowSize{960, 720}));
  const MonitorPlan plan = PlanMonitor(960, 720, true);
  ASSERT_GT(plan.PictureX - plan.X, 0);
  ASSERT_TRUE(TypeKeys(run.Window, {"i"}));
  std::set<uint32_t> bands;
  for (int look = 0; look < 20 && bands.size() < 2; ++look) {
    std::this_thread::sleep_for(100ms);
    const std::vector<uint32_t> now = CaptureWindow(run.Window);
    ASSERT_EQ(now.size(), size_t{960} * 720);
    const std::vector<uint32_t> strip = LeftStripRows(now, 960, plan);
    EXPECT_FALSE(strip.empty()) << "a row of the overscan is not one colour";
    for (const uint32_t c : strip) bands.insert(c);
    EXPECT_TRUE(AllBlack(now, 960, 0, 0, plan.X, 720));
    EXPECT_TRUE(AllBlack(now, 960, plan.X + plan.RasterWidth, 0, 960, 720));
  }
  EXPECT_GE(bands.size(), 2u) << "no timing colours in the overscan";
  run.End();
}

// --screenshot=monitor: F12 saves the window's picture as it shows it (no
// notice is over it before F12), in true colour at the window's size;
// drawn on the window's surface, and through a renderer the user names.
TEST(MonitorWindow, TheMonitorsScreenshotIsTheWindowsPicture) {
  SKIP_WITHOUT_DISPLAY();
  for (const bool renderer : {false, true}) {
    SCOPED_TRACE(renderer ? "SDL's software renderer" : "the window's surface");
    if (renderer) setenv("SDL_RENDER_DRIVER", "software", 1);
    WindowRun run({"--monitor=crt", "--screenshot=monitor"}, true);
    unsetenv("SDL_RENDER_DRIVER");
    ASSERT_NE(run.Window, 0u);
    const std::vector<uint32_t> seen = Colours(CaptureWindow(run.Window));
    const ReadBack png = run.Screenshot();
    ASSERT_TRUE(png.Ok);
    EXPECT_EQ(png.ColourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.BitDepth, 8);
    ASSERT_EQ(png.Width, 960u);
    ASSERT_EQ(png.Height, 720u);
    std::vector<uint32_t> saved(size_t{960} * 720);
    for (size_t i = 0; i < saved.size(); ++i)
      saved[i] = uint32_t{png.Pixels[3 * i]} << 16 | uint32_t{png.Pixels[3 * i + 1]} << 8 |
                 png.Pixels[3 * i + 2];
    EXPECT_EQ(Differences(saved, seen, 960), "");
    EXPECT_GT(std::set<uint32_t>(saved.begin(), saved.end()).size(), 8u);
    run.End();
  }
}

// A headless run's recording in the look given, its frames' hashes; an
// .mp4 is to be of the size given.
std::vector<std::string> Recorded(const std::string& file, const std::vector<std::string>& look,
                                  const std::string& size = "width=1440\nheight=1080\n") {
  TempDirectory dir;
  std::vector<std::string> argv{JuliascapePath, "--headless", Clock, "--frames=20",
                                "--record=" + file};
  argv.insert(argv.end(), look.begin(), look.end());
  ChildProcess child(argv, dir.Path());
  // A machine slower than the encoder tells how far the finishing is.
  const ChildExit r = child.Wait(RunLimit * 2);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(r.StdoutLines.size(), 7u);
  if (file.ends_with(".mp4")) {
    const ChildExit probe = RunCommand(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
         "-of", "default=noprint_wrappers=1", dir.File(file.c_str())},
        ToolLimit);
    EXPECT_EQ(probe.Stdout, size);
  }
  return FrameHashes(dir.File(file.c_str()));
}

// The .mp4 of a crt run is 1440x1080 (or --record-size) and decodes, every
// refresh a frame, and is not the sharp picture's; its border is the
// monitor's choice. The .mkv is the display memory whatever the look.
TEST(MonitorRecording, TheMp4IsTheMonitorsLookAndTheMkvTheDisplayMemory) {
  const std::vector<std::string> sharp = Recorded("s.mp4", {});
  const std::vector<std::string> crt = Recorded("c.mp4", {"--monitor=crt"});
  const std::vector<std::string> crt_unbordered =
      Recorded("u.mp4", {"--monitor=crt", "--border=no"});
  ASSERT_EQ(sharp.size(), 127u + 20u);
  ASSERT_EQ(crt.size(), sharp.size());
  ASSERT_EQ(crt_unbordered.size(), sharp.size());
  EXPECT_NE(crt.back(), sharp.back());
  EXPECT_NE(crt.back(), crt_unbordered.back());
  EXPECT_EQ(Recorded("s.mkv", {}), Recorded("c.mkv", {"--monitor=crt"}));
  // Another size for the .mp4, 16:9 around the 4:3 picture.
  EXPECT_EQ(
      Recorded("w.mp4", {"--monitor=crt", "--record-size=1280x720"}, "width=1280\nheight=720\n")
          .size(),
      sharp.size());
}

}  // namespace
