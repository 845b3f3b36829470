// The Windows programs (make windows) flown under Wine in a window, as a
// user would, and held against the Linux programs run alike: F12's
// screenshots at three camera positions, Esc with the credits and exit
// code 0, the window closed, a bad option, julia.8rw and its faults.
// Wine is never timed: the tests wait for what the programs say (their
// frame statistics, their lines), however long Wine takes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "png_reader.h"
#include "test_support.h"

namespace {

constexpr const char* WindowsTree = WINDOWS_TREE;
// Under Wine a run takes longer than natively (a start of Wine, slower
// drawing): the limits are wide, and only a program that hangs meets them.
constexpr auto WineLimit = 120s;

// The programs of both builds: the Linux one, and the Windows one run by
// Wine in the tests' prefix.
struct Program {
  const char* Name;
  const char* LinuxPath;
};
constexpr Program Juliascape{"juliascape", JuliascapePath};
constexpr Program Mandelscape{"mandelscape", MandelscapePath};

std::vector<std::string> Command(const Program& p, bool windows,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (windows) {
    argv = {"wine", std::string(WindowsTree) + "/" + p.Name + ".exe"};
  } else {
    argv = {p.LinuxPath};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

class WindowsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("WINEPREFIX", (std::string(WindowsTree) + "/wine-prefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("SCAPE_FRAME_STATS", "1", 1);
  }
};

// Waits until the program's frame statistics count at least `retraces`.
bool WaitForRetraces(ChildProcess& child, long long retraces) {
  const auto deadline = SteadyClock::now() + WineLimit;
  for (;;) {
    const std::vector<FrameStats> stats = ParseFrameStats(child.StderrSoFar());
    if (!stats.empty() && stats.back().Retraces >= retraces) return true;
    const auto lines = std::count(child.StderrSoFar().begin(), child.StderrSoFar().end(), '\n');
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left <= 0ms || !child.WaitForStderrLines(static_cast<size_t>(lines) + 1, left))
      return false;
  }
}

struct Flight {
  ChildExit Exit;
  ReadBack Screenshot;
};

// The keys script moves the camera in the flight's first frames (the
// autopilot off in its first); by retrace 128 + 150 it has stood still a
// while, and F12 then shows where it stands, whenever it is pressed.
Flight FlyAndScreenshot(const Program& p, bool windows, const std::string& keys) {
  TempDirectory dir;
  ChildProcess child(Command(p, windows, {"--clock=12:34:56.78", "--keys=" + keys}), dir.Path());
  Flight f;
  const std::vector<WindowId> windows_shown = WaitForShownWindows(child.Pid(), WineLimit);
  EXPECT_EQ(windows_shown.size(), 1u);
  if (windows_shown.empty() || !WaitForRetraces(child, 128 + 150)) {
    ADD_FAILURE() << "no flight: " << child.StderrSoFar();
    return f;
  }
  const WindowId window = windows_shown[0];
  EXPECT_TRUE(TypeKeys(window, {"F12"}));
  EXPECT_TRUE(child.WaitForStderr(std::string(p.Name) + ": saved ", WineLimit));
  EXPECT_TRUE(TypeKeys(window, {"Escape"}));
  f.Exit = child.Wait(WineLimit);
  ReadPng(ReadFileBytes(dir.File((std::string(p.Name) + "-0001.png").c_str())), f.Screenshot);
  return f;
}

TEST_F(WindowsE2e, ScreenshotsAreTheLinuxProgramsAtThreeCameraPositions) {
  SKIP_WITHOUT_DISPLAY();
  // Where the flight's start leaves it; moved forward and to the left;
  // turned right and moved back.
  const char* positions[] = {"a@1", "a@1,up@2,up@3,up@4,left@5,left@6",
                             "a@1,.@2,.@3,.@4,.@5,down@6"};
  for (const Program& p : {Juliascape, Mandelscape}) {
    std::vector<std::vector<uint8_t>> pictures;
    for (const char* keys : positions) {
      SCOPED_TRACE(std::string(p.Name) + " --keys=" + keys);
      const Flight linux_flight = FlyAndScreenshot(p, false, keys);
      const Flight windows_flight = FlyAndScreenshot(p, true, keys);
      // Esc: the credits and exit code 0, as on Linux.
      for (const Flight* f : {&linux_flight, &windows_flight}) {
        EXPECT_EQ(f->Exit.ExitCode, 0) << f->Exit.Stderr;
        EXPECT_EQ(f->Exit.Stdout, EngineCredits());
        EXPECT_EQ(WithoutFrameStats(f->Exit.Stderr),
                  std::string(p.Name) + ": saved " + p.Name + "-0001.png\n");
      }
      const ReadBack& l = linux_flight.Screenshot;
      const ReadBack& w = windows_flight.Screenshot;
      ASSERT_TRUE(l.Ok && w.Ok) << "a screenshot missing or unreadable";
      EXPECT_EQ(w.Width, 1600u);
      EXPECT_EQ(w.Height, 1200u);
      EXPECT_EQ(w.ColourType, PNG_COLOR_TYPE_PALETTE);
      EXPECT_TRUE(w.HasAspect && w.PerUnitX == w.PerUnitY);
      // The sky (rows 0..83) and the landscape (100..198), each row 6
      // of the screenshot's; the title strip between them moves with
      // every frame, whenever F12 came.
      ASSERT_EQ(w.Pixels.size(), l.Pixels.size());
      const auto rows = [](const ReadBack& r, int from, int to) {
        return std::vector<uint8_t>(r.Pixels.begin() + from * 6 * 1600,
                                    r.Pixels.begin() + to * 6 * 1600);
      };
      const std::vector<uint8_t> sky = rows(w, 0, 84), landscape = rows(w, 100, 199);
      EXPECT_TRUE(sky == rows(l, 0, 84)) << "not the Linux program's sky";
      EXPECT_TRUE(landscape == rows(l, 100, 199)) << "not the Linux program's landscape";
      ASSERT_EQ(w.Palette.size(), l.Palette.size());
      for (size_t i = 0; i < w.Palette.size(); ++i) {
        EXPECT_EQ(w.Palette[i].red, l.Palette[i].red) << i;
        EXPECT_EQ(w.Palette[i].green, l.Palette[i].green) << i;
        EXPECT_EQ(w.Palette[i].blue, l.Palette[i].blue) << i;
      }
      // Both are there: each holds many colours.
      for (const std::vector<uint8_t>* part : {&sky, &landscape}) {
        std::vector<bool> seen(256);
        int colours = 0;
        for (const uint8_t pixel : *part)
          if (!seen[pixel]) seen[pixel] = true, ++colours;
        EXPECT_GT(colours, 8) << (part == &sky ? "the sky" : "the landscape") << " shows little";
      }
      std::vector<uint8_t> view = sky;
      view.insert(view.end(), landscape.begin(), landscape.end());
      pictures.push_back(view);
    }
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_NE(pictures[0], pictures[1]) << "the camera did not move";
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);
  }
}

// The window closed in flight ends the run as Esc would, as on Linux.
TEST_F(WindowsE2e, ClosingTheWindowEndsTheRun) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child(Command(Mandelscape, true, {}), dir.Path());
  const std::vector<WindowId> shown = WaitForShownWindows(child.Pid(), WineLimit);
  ASSERT_EQ(shown.size(), 1u);
  // The icon of its resources, made from its own picture.
  const std::vector<WindowIconImage> icons = WindowIcons(shown[0]);
  EXPECT_FALSE(icons.empty()) << "the window has no icon";
  ASSERT_TRUE(WaitForRetraces(child, 128 + 10));
  ASSERT_TRUE(RequestClose(shown[0]));
  const ChildExit r = child.Wait(WineLimit);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout, EngineCredits());
}

// Polls until the window's title or size is as wanted; false after the
// limit (a program that never gets there).
template <typename Is>
bool WaitUntil(Is is) {
  const auto deadline = SteadyClock::now() + WineLimit;
  while (!is()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The machine's own keys, typed by xdotool: Pause holds the program (the
// title says so, the retraces stop) until the next key, which is not
// passed on; F11 makes the window a borderless one over the whole screen,
// and again the window it was; the keys typed in flight reach the program
// (Esc ends it).
TEST_F(WindowsE2e, PauseAndFullscreenAreTheMachines) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child(Command(Juliascape, true, {"--window=640x480"}), dir.Path());
  const std::vector<WindowId> shown = WaitForShownWindows(child.Pid(), WineLimit);
  ASSERT_EQ(shown.size(), 1u);
  const WindowId window = shown[0];
  ASSERT_TRUE(WaitForRetraces(child, 128 + 10));
  EXPECT_EQ(SizeOfWindow(window), (WindowSize{640, 480}));

  ASSERT_TRUE(TypeKeys(window, {"Pause"}));
  EXPECT_TRUE(WaitUntil([&] { return WindowTitle(window) == "juliascape (paused)"; }))
      << WindowTitle(window);
  // Paused: no retrace passes, however long the pause; the statistics'
  // lines come from the retraces, so none comes either (but one already on
  // its way).
  const long long held = ParseFrameStats(child.StderrSoFar()).back().Retraces;
  const auto lines = std::count(child.StderrSoFar().begin(), child.StderrSoFar().end(), '\n');
  EXPECT_FALSE(child.WaitForStderrLines(static_cast<size_t>(lines) + 2, 2000ms))
      << "the retraces go on in the pause";
  ASSERT_TRUE(TypeKeys(window, {"space"}));
  EXPECT_TRUE(WaitUntil([&] { return WindowTitle(window) == "juliascape"; }));
  EXPECT_TRUE(WaitForRetraces(child, held + 70)) << "the flight does not go on";

  ASSERT_TRUE(TypeKeys(window, {"F11"}));
  EXPECT_TRUE(WaitUntil([&] { return SizeOfWindow(window) == ScreenSize(); }))
      << SizeOfWindow(window).Width << "x" << SizeOfWindow(window).Height;
  ASSERT_TRUE(TypeKeys(window, {"F11"}));
  EXPECT_TRUE(WaitUntil([&] { return SizeOfWindow(window) == (WindowSize{640, 480}); }));

  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
  const ChildExit r = child.Wait(WineLimit);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout, EngineCredits());
  EXPECT_EQ(WithoutFrameStats(r.Stderr), "");
}

// With no standard output and no console to attach to (as when started
// from Explorer), the credits show in a window of their own, on the PC's
// text screen, light grey on black, until a key is pressed; then the run
// ends with exit code 0.
TEST_F(WindowsE2e, WithoutAConsoleTheCreditsHaveAWindow) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  const std::string exe = std::string(WindowsTree) + "/mandelscape.exe";
  ChildProcess child({"sh", "-c", "exec wine \"$0\" --frames=60 >&-", exe}, dir.Path());
  const std::vector<WindowId> flight = WaitForShownWindows(child.Pid(), WineLimit);
  ASSERT_EQ(flight.size(), 1u);
  WindowId credits = 0;
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<WindowId> now = WindowsOfProcess(child.Pid());
    for (const WindowId w : now)
      if (w != flight[0] && WindowTitle(w) == "mandelscape" && !CaptureWindow(w).empty())
        credits = w;
    return credits != 0;
  })) << "no window of the credits";
  ASSERT_NE(credits, 0u);
  // The text is there: ink and paper, and most of the screen paper.
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(WaitUntil([&] {
    pixels = CaptureWindow(credits);
    return std::count(pixels.begin(), pixels.end(), 0xAAAAAAu) > 1000;
  })) << "no text in the window of the credits";
  const auto paper = std::count(pixels.begin(), pixels.end(), 0x000000u);
  EXPECT_GT(paper, static_cast<long>(pixels.size() * 3 / 4));
  ASSERT_TRUE(TypeKeys(credits, {"space"}));
  const ChildExit r = child.Wait(WineLimit);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0);
}

// Bad options end the run before any window, with the Linux program's very
// lines and exit code 2; --record too, which the Windows build refuses.
TEST_F(WindowsE2e, BadOptionsAreRefusedAsOnLinux) {
  const std::vector<std::vector<std::string>> same = {
      {"--bogus"}, {"--window"}, {"--window=0x0"}, {"--scaling=blurry"}, {"-x"}, {"stray"}};
  for (const auto& args : same) {
    SCOPED_TRACE(args[0]);
    const ChildExit l = RunCommand(Command(Juliascape, false, args), WineLimit);
    const ChildExit w = RunCommand(Command(Juliascape, true, args), WineLimit);
    EXPECT_EQ(l.ExitCode, 2);
    EXPECT_EQ(w.ExitCode, 2);
    EXPECT_EQ(WithoutFrameStats(w.Stderr), WithoutFrameStats(l.Stderr));
    EXPECT_EQ(w.Stdout, "");
  }
  const ChildExit record =
      RunCommand(Command(Juliascape, true, {"--record=flight.mp4"}), WineLimit);
  EXPECT_EQ(record.ExitCode, 2);
  EXPECT_EQ(WithoutFrameStats(record.Stderr),
            "juliascape: cannot record 'flight.mp4': recordings are not made by the Windows "
            "build\nTry 'juliascape --help'.\n");
  const ChildExit version = RunCommand(Command(Mandelscape, true, {"--version"}), WineLimit);
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Stdout,
            RunCommand(Command(Mandelscape, false, {"--version"}), WineLimit).Stdout);
}

// A headless run writes julia.8rw byte for byte as the Linux program does.
TEST_F(WindowsE2e, JuliaDumpIsTheLinuxPrograms) {
  TempDirectory linux_dir, windows_dir;
  const std::vector<std::string> args = {"--headless", "--frames=1"};
  const ChildExit l =
      ChildProcess(Command(Juliascape, false, args), linux_dir.Path()).Wait(WineLimit);
  const ChildExit w =
      ChildProcess(Command(Juliascape, true, args), windows_dir.Path()).Wait(WineLimit);
  EXPECT_EQ(l.ExitCode, 0);
  EXPECT_EQ(w.ExitCode, 0) << w.Stderr;
  EXPECT_EQ(w.Stdout, l.Stdout);
  const std::vector<uint8_t> dump = ReadFileBytes(windows_dir.File("julia.8rw"));
  EXPECT_EQ(dump.size(), 65536u);
  EXPECT_TRUE(dump == ReadFileBytes(linux_dir.File("julia.8rw")));
  EXPECT_TRUE(dump == JuliaMap());
  EXPECT_EQ(ListDirectory(windows_dir.Path()), std::vector<std::string>{"julia.8rw"});
}

// The dump's faults with Windows' calls, reported as the runtime errors
// the Linux program reports: a directory in the way (access denied at the
// close's replacing, 5 at 0004:0003, as on Linux), and a read-only
// julia.8rw, which Windows does not let a file replace (access denied,
// where Linux's rename replaces it). The earlier file stays as it was and
// no temporary file is left.
TEST_F(WindowsE2e, DumpFaultsAreTheRuntimeErrors) {
  {
    TempDirectory dir;
    ASSERT_EQ(mkdir(dir.File("julia.8rw").c_str(), 0755), 0);
    const ChildExit w =
        ChildProcess(Command(Juliascape, true, {"--headless", "--frames=1"}), dir.Path())
            .Wait(WineLimit);
    EXPECT_EQ(w.ExitCode, 5);
    EXPECT_EQ(WithoutFrameStats(w.Stderr), "Runtime error 005 at 0004:0003.\n");
    EXPECT_EQ(w.Stdout, "");
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"julia.8rw"});
  }
  {
    TempDirectory dir;
    const std::vector<uint8_t> earlier(4321, 0x3C);
    WriteFileBytes(dir.File("julia.8rw"), earlier);
    ASSERT_EQ(chmod(dir.File("julia.8rw").c_str(), 0444), 0);  // Wine's read-only attribute
    const ChildExit w =
        ChildProcess(Command(Juliascape, true, {"--headless", "--frames=1"}), dir.Path())
            .Wait(WineLimit);
    EXPECT_EQ(w.ExitCode, 5);
    EXPECT_EQ(WithoutFrameStats(w.Stderr), "Runtime error 005 at 0004:0003.\n");
    EXPECT_EQ(ReadFileBytes(dir.File("julia.8rw")), earlier);
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"julia.8rw"});
  }
}

}  // namespace
