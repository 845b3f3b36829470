// The real programs in a real window: started as a user starts them, typed
// at and closed through the X server, judged by what the user sees (the
// window, its picture, the terminal's output, the exit code) and by the
// files left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <thread>

#include "driver/program_driver.h"
#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "fractal/julia_map.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

size_t DistinctColours(const std::vector<uint32_t>& pixels) {
  return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

// In flight: the picture moves under the automatic pilot, stands still once
// the three layers are off (each keeping its last picture), and the other
// keys of the flight are taken; then Esc.
void FlyAndPressEveryKey(WindowId window) {
  const std::vector<uint32_t> before = CaptureWindow(window);
  std::this_thread::sleep_for(100ms);  // several frames
  ASSERT_FALSE(before.empty()) << "the window cannot be read";
  EXPECT_NE(before, CaptureWindow(window)) << "the picture does not move in flight";

  ASSERT_TRUE(TypeKeys(window, {"3", "2", "1"}));
  // A key is read at the end of one frame and acted on in the next.
  std::this_thread::sleep_for(200ms);
  const std::vector<uint32_t> still = CaptureWindow(window);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(still, CaptureWindow(window)) << "the picture moves with every layer off";
  // Terrain and sky have dozens of colours; the wait screen has three.
  EXPECT_GT(DistinctColours(still), 8u) << "the flight's last picture is not shown";

  ASSERT_TRUE(TypeKeys(window, {"i", "a", "Left", "Right", "Up", "Down", "comma", "period"}));
  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
}

// A whole run as a user has it: the program's window comes with its name,
// the flight takes every key and Esc ends it with the credits.
void FlyWithEveryKeyToTheEnd(const char* program, const char* title, const TempDirectory& dir) {
  ChildProcess child({program}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(WindowTitle(window), title);

  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_NO_FATAL_FAILURE(FlyAndPressEveryKey(window));
  ExpectCreditsAndSuccess(EndOfRun(child, child.Started()));
}

TEST(ProgramRun, JuliascapeFliesEndsWithEscAndLeavesItsHeightmap) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ASSERT_NO_FATAL_FAILURE(FlyWithEveryKeyToTheEnd(JuliascapePath, "juliascape", dir));

  const std::vector<uint8_t> file = ReadFileBytes(dir.File("julia.8rw"));
  EXPECT_EQ(file.size(), 65536u);
  EXPECT_TRUE(file == JuliaMap()) << "julia.8rw is not the map computed here";
  // No temporary file is left beside it.
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"julia.8rw"});
}

TEST(ProgramRun, MandelscapeFliesEndsWithEscAndLeavesJuliaFileAlone) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  std::vector<uint8_t> earlier(1000);
  for (size_t i = 0; i < earlier.size(); ++i) earlier[i] = static_cast<uint8_t>(i * 37 + 11);
  WriteFileBytes(dir.File("julia.8rw"), earlier);

  ASSERT_NO_FATAL_FAILURE(FlyWithEveryKeyToTheEnd(MandelscapePath, "mandelscape", dir));

  EXPECT_EQ(ReadFileBytes(dir.File("julia.8rw")), earlier);
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"julia.8rw"});
}

// Another program destroying the window (a desktop's kill, xdotool
// windowclose) ends the run as closing it does: the credits and exit 0,
// and nothing on standard error (no Xlib error text); in flight, while
// paused, when the program waits in its own loop, and fullscreen, where
// the window placed itself over the screen (no window manager here).
TEST(ProgramRun, AWindowDestroyedByAnotherProgramEndsTheRunLikeClosingIt) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* When;
    const char* Key;  // pressed in flight first, if any
  };
  for (const Case& c :
       {Case{"in flight", nullptr}, Case{"paused", "Pause"}, Case{"fullscreen", "F11"}}) {
    SCOPED_TRACE(c.When);
    TempDirectory dir;
    ChildProcess child({JuliascapePath}, dir.Path());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_until(child.Started() + InFlight);
    if (c.Key != nullptr) {
      ASSERT_TRUE(TypeKeys(window, {c.Key}));
      std::this_thread::sleep_for(200ms);
    }
    if (c.Key != nullptr && std::string_view(c.Key) == "F11") {
      const auto limit = SteadyClock::now() + 5s;
      while (SizeOfWindow(window) != ScreenSize() && SteadyClock::now() < limit)
        std::this_thread::sleep_for(20ms);
      EXPECT_EQ(SizeOfWindow(window), ScreenSize()) << "not over the whole screen";
    }
    const ChildExit destroyed = RunCommand({"xdotool", "windowclose", std::to_string(window)}, 10s);
    ASSERT_EQ(destroyed.ExitCode, 0) << destroyed.Stderr;
    const ChildExit r = child.Wait(RunLimit);
    ExpectCreditsAndSuccess(r);
    EXPECT_TRUE(ReadFileBytes(dir.File("julia.8rw")) == JuliaMap());
  }
}

TEST(ProgramRun, ClosingTheWindowEndsTheRunLikeEsc) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* When;
    std::chrono::milliseconds After;
  };
  for (const Case& c : {Case{"on the wait screen", OnWaitScreen}, Case{"in flight", InFlight}}) {
    SCOPED_TRACE(c.When);
    TempDirectory dir;
    ChildProcess child({JuliascapePath}, dir.Path());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);

    std::this_thread::sleep_until(child.Started() + c.After);
    ASSERT_TRUE(RequestClose(window)) << "the window does not accept WM_DELETE_WINDOW";
    const SteadyClock::time_point closed = SteadyClock::now();
    const ChildExit r = EndOfRun(child, closed);
    ExpectCreditsAndSuccess(r);
    EXPECT_LT(r.SecondsToExit, PromptEndSeconds);

    // The heightmap was done before the close and is kept as after any run.
    EXPECT_TRUE(ReadFileBytes(dir.File("julia.8rw")) == JuliaMap());
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"julia.8rw"});
  }
}

TEST(ProgramRun, BreakEndsTheRunAtOnceWithoutCredits) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* How;
    bool (*Send)(pid_t, WindowId);
  };
  const Case cases[] = {
      {"Ctrl+C in the terminal", [](pid_t pid, WindowId) { return kill(pid, SIGINT) == 0; }},
      {"Ctrl+Break in the window",
       [](pid_t, WindowId window) { return TypeKeys(window, {"ctrl+Pause"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.How);
    TempDirectory dir;
    ChildProcess child({JuliascapePath}, dir.Path());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);

    std::this_thread::sleep_until(child.Started() + InFlight);
    const SteadyClock::time_point sent = SteadyClock::now();
    ASSERT_TRUE(c.Send(child.Pid(), window));
    const ChildExit r = child.Wait(RunLimit, sent);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Signal, 0) << "ended by the signal instead of by the program";
    EXPECT_EQ(r.ExitCode, 255);
    EXPECT_EQ(r.Stderr, "^C\n");
    EXPECT_EQ(r.Stdout, "");  // no credits
    EXPECT_LT(r.SecondsToExit, PromptEndSeconds);
  }
}

TEST(ProgramRun, EscOnTheWaitScreenEndsTheRunAfterTheFirstFlightFrame) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child({JuliascapePath}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);

  std::this_thread::sleep_until(child.Started() + OnWaitScreen);
  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
  const ChildExit r = EndOfRun(child, child.Started());
  ExpectCreditsAndSuccess(r);

  // The fades run their course whatever is typed: the first frame of the
  // flight cannot come before 127 refreshes have passed after the map.
  EXPECT_GE(r.SecondsToExit, (FirstFlightRetrace - 1) * RefreshSeconds);
  // It ends right after that frame, about 2 to 2.5 s after the start; half
  // a second more is allowed for a busy machine.
  EXPECT_LT(r.SecondsToExit, 3.0);
}

}  // namespace
