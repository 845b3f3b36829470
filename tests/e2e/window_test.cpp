// The window as a user and the tools around it see it: one window for the
// whole run, whatever its size, drawn again whenever it is exposed or
// resized, never smaller than a 320 x 240 picture, and no graphics driver
// that draws on the processor taken on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "host/picture/picture_scaling.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* SettingsRunPath = SETTINGS_RUN_PATH;

// The shared objects the process has mapped, one path a line.
std::string MappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string all, line;
  while (std::getline(maps, line)) all += line + "\n";
  return all;
}

// The flight with its three layers off: the last picture stands still.
void StopThePicture(ChildProcess& child, WindowId window) {
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"3", "2", "1"}));
  std::this_thread::sleep_for(300ms);  // a key acts in the frame after it is read
}

// A run of the program given, up to its first window shown; 0 when none
// came.
struct Started {
  TempDirectory Dir;
  ChildProcess Child;
  WindowId Window = 0;
  explicit Started(const std::vector<std::string>& argv) : Child(argv, Dir.Path()) {
    const std::vector<WindowId> shown = WaitForShownWindows(Child.Pid(), WindowLimit);
    EXPECT_EQ(shown.size(), 1u) << "shown windows of process " << Child.Pid();
    if (!shown.empty()) Window = shown[0];
  }
  // Esc, and the run ends as it should.
  void End() {
    EXPECT_TRUE(TypeKeys(Window, {"Escape"}));
    EXPECT_EQ(Child.Wait(RunLimit).ExitCode, 0);
  }
};

// Grown far past its first size, and to fullscreen and back, the window is
// the one it was: a tool that holds its id keeps it. Its picture is drawn
// again at each size, no OpenGL driver is loaded for it, and it asks for a
// least size of 320 x 240.
TEST(Window, StaysTheSameWindowAtEverySizeAndLoadsNoGraphicsDriver) {
  SKIP_WITHOUT_DISPLAY();
  Started run({JuliascapePath});
  const WindowId window = run.Window;
  ASSERT_NE(window, 0u);
  ChildProcess& child = run.Child;
  EXPECT_EQ(MinimumSizeOf(window), (WindowSize{320, 240}));
  ASSERT_NO_FATAL_FAILURE(StopThePicture(child, window));

  for (const WindowSize size : {WindowSize{2400, 1800}, {3000, 1000}, {640, 480}}) {
    SCOPED_TRACE(testing::Message() << size.Width << "x" << size.Height);
    ASSERT_TRUE(ResizeWindow(window, size));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(WindowsOfProcess(child.Pid()), std::vector<WindowId>{window});
    const std::vector<uint32_t> picture = CaptureWindow(window);
    EXPECT_GT(std::set<uint32_t>(picture.begin(), picture.end()).size(), 8u);
  }
  ASSERT_TRUE(TypeKeys(window, {"F11"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(TypeKeys(window, {"F11"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(WindowsOfProcess(child.Pid()), std::vector<WindowId>{window});

  const std::string maps = MappedFiles(child.Pid());
  for (const char* driver : {"libGLX", "libGL.so", "_dri.so", "libEGL"})
    EXPECT_EQ(maps.find(driver), std::string::npos) << driver << " is loaded";
  run.End();
}

// The window draws only what changed from picture to picture; what the
// window system lost (the window covered and uncovered, or given a new
// size and then its old one back) is drawn again whole.
TEST(Window, DrawsItsPictureAgainWhenExposedOrResized) {
  SKIP_WITHOUT_DISPLAY();
  Started run({JuliascapePath});
  const WindowId window = run.Window;
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(StopThePicture(run.Child, window));
  const std::vector<uint32_t> still = CaptureWindow(window);
  ASSERT_FALSE(still.empty());

  ASSERT_TRUE(CoverAndUncover(window, 200ms));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(CaptureWindow(window) == still) << "not drawn again once uncovered";

  const WindowSize size = SizeOfWindow(window);
  ASSERT_TRUE(ResizeWindow(window, {size.Width / 2, size.Height / 2}));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(ResizeWindow(window, size));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(CaptureWindow(window) == still) << "not the same picture at the same size";
  run.End();
}

// ---- The window's settings ----------------------------------------------

// A run with its window set up (see settings_run_main.cpp), its picture
// stopped in flight and captured, as the layout says it is placed.
struct StillRun {
  std::vector<uint32_t> Pixels;
  WindowSize Size;
};

StillRun RunStill(const std::vector<std::string>& settings) {
  std::vector<std::string> argv = {SettingsRunPath};
  argv.insert(argv.end(), settings.begin(), settings.end());
  Started run(argv);
  if (run.Window == 0) return {};
  StopThePicture(run.Child, run.Window);
  StillRun still{CaptureWindow(run.Window), SizeOfWindow(run.Window)};
  run.End();
  return still;
}

// Every output pixel of the picture is the one colour of all the output
// pixels that show the same source pixel, and so a source pixel exactly:
// nothing is blended. Source pixels come from the fit's taps.
void ExpectUnblendedPicture(const StillRun& run, const PictureLayout& p,
                            const std::vector<AxisTap>& columns, const std::vector<AxisTap>& rows) {
  ASSERT_EQ(run.Pixels.size(), static_cast<size_t>(run.Size.Width) * run.Size.Height);
  std::map<int, uint32_t> source;
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      const int at =
          rows[static_cast<size_t>(y)].First * 320 + columns[static_cast<size_t>(x)].First;
      const uint32_t colour =
          run.Pixels[static_cast<size_t>(p.Y + y) * run.Size.Width + static_cast<size_t>(p.X + x)];
      const auto [it, fresh] = source.emplace(at, colour);
      ASSERT_EQ(it->second, colour) << "at " << x << "," << y;
    }
  EXPECT_GT(std::set<uint32_t>(run.Pixels.begin(), run.Pixels.end()).size(), 8u);
}

// The integer fit: in a 1000 x 800 window each pixel is a 3 x 4 block
// (4 / 3 is the shape nearest 6 / 5 that fits), the border around.
TEST(WindowSettings, TheIntegerFitDrawsWholeBlocks) {
  SKIP_WITHOUT_DISPLAY();
  const StillRun run = RunStill({"integer", "4:3", "retrace", "0", "1000", "800"});
  ASSERT_EQ(run.Size, (WindowSize{1000, 800}));
  const PictureFit fit{Scaling::Integer, PixelAspect::FourThree};
  const PictureLayout p = LayOutPicture(1000, 800, fit);
  ASSERT_EQ(p.Width, 960);
  ASSERT_EQ(p.FactorY, 4);
  ExpectUnblendedPicture(run, p, AxisTaps(320, 3, 960), AxisTaps(200, 4, 800));
}

// Nearest neighbour with square pixels: the 8:5 picture, unblended at a
// size that is no multiple.
TEST(WindowSettings, NearestWithSquarePixelsNeverBlends) {
  SKIP_WITHOUT_DISPLAY();
  const StillRun run = RunStill({"nearest", "square", "retrace", "0", "1000", "700"});
  ASSERT_EQ(run.Size, (WindowSize{1000, 700}));
  const PictureLayout p = LayOutPicture(1000, 700, {Scaling::Nearest, PixelAspect::Square});
  ASSERT_EQ(p.Height, 625);
  ExpectUnblendedPicture(run, p, NearestTaps(320, p.Width), NearestTaps(200, p.Height));
}

// Started fullscreen, the window asks to be so from the start (with no
// window manager, as under Xvfb, nothing makes it so; the manager does);
// without, it has the size asked for and asks nothing of the kind.
TEST(WindowSettings, FullscreenAndTheSizeAtTheStart) {
  SKIP_WITHOUT_DISPLAY();
  for (const bool fullscreen : {true, false}) {
    FullscreenRequests requests;
    Started run({SettingsRunPath, "sharp", "4:3", "retrace", fullscreen ? "1" : "0", "800", "600"});
    ASSERT_NE(run.Window, 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(requests.Asked(run.Window), fullscreen);
    if (!fullscreen) {
      EXPECT_EQ(SizeOfWindow(run.Window), (WindowSize{800, 600}));
    }
    run.End();
  }
}

// The frame statistics' counts as rates over the last stretch of a run
// (from the line after the flight began to the last).
struct Rates {
  double Retraces = 0, Pictures = 0;
};

Rates RatesOf(const std::string& stderr_text, double from_clock) {
  std::istringstream lines(stderr_text);
  std::string line;
  double first[3] = {-1, 0, 0}, last[3] = {0, 0, 0};
  while (std::getline(lines, line)) {
    double clock = 0;
    long long retraces = 0, pictures = 0;
    if (std::sscanf(line.c_str(), "frame stats: clock %lf s, %lld retraces, %lld pictures", &clock,
                    &retraces, &pictures) != 3)
      continue;
    const double values[3] = {clock, static_cast<double>(retraces), static_cast<double>(pictures)};
    if (clock >= from_clock && first[0] < 0) std::copy(values, values + 3, first);
    std::copy(values, values + 3, last);
  }
  const double span = last[0] - first[0];
  if (first[0] < 0 || span <= 0) return {};
  return {(last[1] - first[1]) / span, (last[2] - first[2]) / span};
}

// At the monitor's pace the pictures come at its refresh rate (60 Hz when
// the display does not tell one), and the retraces keep theirs.
TEST(WindowSettings, AtTheMonitorsPaceTheRetracesKeepTheirs) {
  SKIP_WITHOUT_DISPLAY();
  setenv("SCAPE_FRAME_STATS", "1", 1);
  Started run({SettingsRunPath, "sharp", "4:3", "vsync", "0", "960", "720"});
  unsetenv("SCAPE_FRAME_STATS");
  ASSERT_NE(run.Window, 0u);
  const auto flight = run.Child.Started() + InFlight;
  std::this_thread::sleep_until(flight + 3s);
  ASSERT_TRUE(TypeKeys(run.Window, {"Escape"}));
  const ChildExit r = run.Child.Wait(RunLimit);
  EXPECT_EQ(r.ExitCode, 0);
  const double from = std::chrono::duration<double>(flight.time_since_epoch()).count();
  const Rates rates = RatesOf(r.Stderr, from);
  EXPECT_NEAR(rates.Retraces, 1 / RefreshSeconds, 0.5);
  EXPECT_GT(rates.Pictures, 20);
  EXPECT_LT(rates.Pictures, rates.Retraces - 5) << "not at the monitor's pace";
}

}  // namespace
