// Fullscreen on an X server that no window manager runs on, as on a kiosk
// or a demo party's machine: --fullscreen, F11 and Alt+Enter cover the
// whole screen with the whole picture, centred at 4:3 as the sharp scaling
// lays it out for the screen's size, and leaving fullscreen gives the
// window back. The notices show over the picture, in its corner, at the
// output's own size, and never in a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "host/pc/beam_palette.h"
#include "host/picture/picture_scaling.h"
#include "host/picture/screen_notice.h"
#include "png_reader.h"
#include "test_support.h"

namespace {

constexpr int ScreenWidth1080p = 1920, ScreenHeight1080p = 1080;
constexpr WindowPlace WholeScreen{0, 0, ScreenWidth1080p, ScreenHeight1080p};
// The default window, centred on the screen where SDL makes it.
constexpr WindowPlace Centred{(ScreenWidth1080p - 960) / 2, (ScreenHeight1080p - 720) / 2, 960,
                              720};

// Far more than any change of place takes; only a fault reaches it.
constexpr auto PlaceLimit = 5s;

template <typename Condition>
bool WaitFor(Condition&& holds, std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (!holds()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// What the output of width x height shows of a still picture: the raw
// screenshot's display memory in its palette (entry 0 the border), laid out
// and scaled by the window's own drawing, and the notice over it, if any.
std::vector<uint32_t> Output(const ReadBack& raw, int width, int height,
                             const std::string& notice) {
  BeamPalette beam;
  for (size_t i = 0; i < 256; ++i)
    beam.AtStart[i] = uint32_t{raw.Palette[i].red} << 16 | uint32_t{raw.Palette[i].green} << 8 |
                      raw.Palette[i].blue;
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  ShownPicture shown;
  DrawingRows rows;
  std::vector<OutputRows> changed;
  DrawRefresh(PlanOutput(width, height), beam, raw.Pixels.data(), out.data(),
              static_cast<size_t>(width), shown, rows, changed);
  DrawNotice(notice, PlaceNotice(notice, width, height), out.data(), static_cast<size_t>(width),
             width, height);
  return out;
}

ReadBack ReadRaw(const TempDirectory& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "juliascape-%04d.png", number);
  ReadBack png;
  ReadPng(ReadFileBytes(dir.File(name)), png);
  EXPECT_TRUE(png.Ok && png.Width == 320 && png.Height == 200 && png.Palette.size() == 256)
      << name << " is not a raw screenshot";
  return png;
}

std::string Saved(int number) {
  char name[40];
  std::snprintf(name, sizeof name, "saved juliascape-%04d.png", number);
  return name;
}

// The program stopped (SIGSTOP) while it lives, so that what the screen
// shows holds still while it is looked at.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
  ~Stopped() { kill(pid_, SIGCONT); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;

 private:
  pid_t pid_;
};

// F12 until the screen is seen with that screenshot's notice on it: the
// program is stopped once its title shows the notice, which the picture
// shows from before the title does until after; if the notice went before
// the program stopped (a machine too busy for two seconds), it is tried
// again. The screen as it was seen, and the screenshot's number.
struct SeenWithNotice {
  std::vector<uint32_t> Screen;
  int Number = 0;
};

SeenWithNotice ScreenshotSeen(const ChildProcess& child, WindowId window, int first_number,
                              WindowId seen) {
  for (int number = first_number; number < first_number + 3; ++number) {
    if (!TypeKeys(window, {"F12"})) break;
    const std::string title = "juliascape: " + Saved(number);
    if (!WaitFor([&] { return WindowTitle(window) == title; }, PlaceLimit)) break;
    const Stopped still(child.Pid());
    if (WindowTitle(window) != title) continue;
    return {CaptureWindow(seen), number};
  }
  return {};
}

// Started in a window or fullscreen, in flight with its picture held still
// (the three layers off), then fullscreen by the key given, if any: the
// whole screen is the picture laid out for it with the notice of an F12
// over it, the screenshot taken while a notice showed is the one taken
// before, and the same key (F11 when started so) gives the window back,
// centred where it was made, showing the picture laid out for its size
// once the notice has gone.
TEST(Fullscreen, WithoutAWindowManagerTheWholePictureCoversTheScreen) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* What;
    bool Started;       // --fullscreen
    const char* Enter;  // the key that makes it fullscreen, or none
    const char* Leave;
  };
  const Case cases[] = {
      {"--fullscreen", true, nullptr, "F11"},
      {"F11 in a window", false, "F11", "F11"},
      {"Alt+Enter in a window", false, "alt+Return", "alt+Return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    PrivateXServer server(std::to_string(ScreenWidth1080p) + "x" +
                          std::to_string(ScreenHeight1080p) + "x24");
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    const ScopedDisplay display(server.Name());
    TempDirectory dir;
    std::vector<std::string> argv = {JuliascapePath, "--screenshot=raw"};
    if (c.Started) argv.push_back("--fullscreen");
    ChildProcess child(argv, dir.Path());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_until(child.Started() + InFlight);
    ASSERT_TRUE(TypeKeys(window, {"3", "2", "1"}));
    std::this_thread::sleep_for(300ms);  // a key acts in the frame after it is read

    if (c.Enter != nullptr) {
      EXPECT_EQ(PlaceOfWindow(window), Centred);
      ASSERT_TRUE(TypeKeys(window, {c.Enter}));
    }
    ASSERT_TRUE(WaitFor([&] { return PlaceOfWindow(window) == WholeScreen; }, PlaceLimit))
        << "the window is " << PlaceOfWindow(window).Width << "x" << PlaceOfWindow(window).Height
        << " at " << PlaceOfWindow(window).X << "," << PlaceOfWindow(window).Y;

    // The first screenshot is taken with no notice on the screen, the
    // second under the first one's notice.
    const SeenWithNotice seen = ScreenshotSeen(child, window, 1, ScreenRoot());
    ASSERT_NE(seen.Number, 0) << "the title never showed the screenshot's notice";
    const ReadBack raw = ReadRaw(dir, seen.Number);
    EXPECT_EQ(Differences(seen.Screen,
                          Output(raw, ScreenWidth1080p, ScreenHeight1080p, Saved(seen.Number)),
                          ScreenWidth1080p),
              "")
        << "the screen is not the picture laid out for it with the notice over it";
    const SeenWithNotice again = ScreenshotSeen(child, window, seen.Number + 1, ScreenRoot());
    ASSERT_NE(again.Number, 0);
    EXPECT_TRUE(ReadRaw(dir, again.Number).Pixels == raw.Pixels)
        << "a screenshot taken under a notice is not the display memory's picture";

    ASSERT_TRUE(TypeKeys(window, {c.Leave}));
    EXPECT_TRUE(WaitFor([&] { return PlaceOfWindow(window) == Centred; }, PlaceLimit))
        << "the window is not given back";
    const std::vector<uint32_t> windowed = Output(raw, Centred.Width, Centred.Height, "");
    EXPECT_TRUE(WaitFor([&] { return CaptureWindow(window) == windowed; }, PlaceLimit))
        << Differences(CaptureWindow(window), windowed, Centred.Width);
    EXPECT_EQ(WindowTitle(window), "juliascape");

    ASSERT_TRUE(TypeKeys(window, {"Escape"}));
    std::string lines;
    for (int n = 1; n <= again.Number; ++n) lines += "juliascape: " + Saved(n) + "\n";
    ExpectCreditsAndSuccess(child.Wait(RunLimit), lines);
  }
}

// Under a window manager that grants nothing (it maps windows, and neither
// moves nor resizes them nor makes them fullscreen), F11 asks it, and then,
// unanswered, asks to cover the screen itself: refused too, the window
// keeps its place and size, and its picture is laid out for that size,
// which the server reports, not for the screen's, which was asked for.
TEST(Fullscreen, UnderAManagerThatGrantsNothingThePictureFitsTheWindowAsItIs) {
  SKIP_WITHOUT_DISPLAY();
  PrivateXServer server(std::to_string(ScreenWidth1080p) + "x" + std::to_string(ScreenHeight1080p) +
                        "x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  const ScopedDisplay display(server.Name());
  StubbornWindowManager manager;
  ASSERT_TRUE(manager.Running());
  FullscreenRequests requests;
  TempDirectory dir;
  ChildProcess child({JuliascapePath, "--screenshot=raw"}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"3", "2", "1"}));
  std::this_thread::sleep_for(300ms);
  const WindowPlace windowed = PlaceOfWindow(window);
  ASSERT_GT(windowed.Width, 0);

  ASSERT_TRUE(TypeKeys(window, {"F11"}));
  const auto asked_to_cover = [&] {
    const std::vector<WindowPlace> asked = manager.Asked(window);
    return std::find(asked.begin(), asked.end(), WholeScreen) != asked.end();
  };
  EXPECT_TRUE(WaitFor(asked_to_cover, PlaceLimit)) << "the window never asked to cover the screen";
  EXPECT_TRUE(requests.Asked(window)) << "the manager was never asked first";
  EXPECT_EQ(PlaceOfWindow(window), windowed);

  const SeenWithNotice seen = ScreenshotSeen(child, window, 1, window);
  ASSERT_NE(seen.Number, 0) << "the title never showed the screenshot's notice";
  EXPECT_EQ(Differences(seen.Screen,
                        Output(ReadRaw(dir, seen.Number), windowed.Width, windowed.Height,
                               Saved(seen.Number)),
                        windowed.Width),
            "")
      << "the picture is not laid out for the window's size";

  ASSERT_TRUE(TypeKeys(window, {"F11", "Escape"}));
  std::string lines;
  for (int n = 1; n <= seen.Number; ++n) lines += "juliascape: " + Saved(n) + "\n";
  ExpectCreditsAndSuccess(child.Wait(RunLimit), lines);
}

}  // namespace
