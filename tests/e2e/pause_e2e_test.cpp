// The Pause key in the real program: the picture and the retrace clock
// hold until the next key, which is not passed on; the window's own keys,
// closing and breaking still work meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "host/picture/screen_notice.h"
#include "png_reader.h"
#include "test_support.h"

namespace {

// The window's picture without the rows at its top that a notice over it
// can cover ("paused", "saved ..."): the display memory's picture alone.
std::vector<uint32_t> Held(WindowId window) {
  std::vector<uint32_t> pixels = CaptureWindow(window);
  const WindowSize size = SizeOfWindow(window);
  const NoticeBox box = PlaceNotice("x", size.Width, size.Height);  // the largest factor
  const size_t covered = static_cast<size_t>(box.Y + box.Height) * size.Width;
  std::fill_n(pixels.begin(), std::min(covered, pixels.size()), 0u);
  return pixels;
}

// A flight in the window, with the window shown and the flight begun.
struct Flight {
  TempDirectory Dir;
  ChildProcess Child;
  WindowId Window = 0;
  explicit Flight(const std::vector<std::string>& argv) : Child(argv, Dir.Path()) {
    Window = ShownWindow(Child);
    std::this_thread::sleep_until(Child.Started() + InFlight);
  }
};

TEST(Pause, ThePictureHoldsThroughResizeAndF12UntilAKeyThatIsNotPassedOn) {
  SKIP_WITHOUT_DISPLAY();
  Flight f({JuliascapePath});
  ASSERT_NE(f.Window, 0u);
  ASSERT_TRUE(TypeKeys(f.Window, {"Pause"}));
  std::this_thread::sleep_for(150ms);
  const std::vector<uint32_t> held = Held(f.Window);
  ASSERT_FALSE(held.empty());
  std::this_thread::sleep_for(400ms);  // the autopilot would have moved on
  EXPECT_EQ(Held(f.Window), held) << "the picture moves while paused";
  EXPECT_EQ(WindowTitle(f.Window), "juliascape (paused)");

  // Made smaller and large again, the window shows the same picture.
  ASSERT_TRUE(ResizeWindow(f.Window, 480, 360));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(ResizeWindow(f.Window, 960, 720));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Held(f.Window), held) << "the picture is not the same after a resize";

  // F12 saves it, and the pause goes on.
  ASSERT_TRUE(TypeKeys(f.Window, {"F12"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(WindowTitle(f.Window), "juliascape (paused): saved juliascape-0001.png");
  EXPECT_EQ(Held(f.Window), held);

  // Esc ends the pause and is not passed on: the flight goes on.
  ASSERT_TRUE(TypeKeys(f.Window, {"Escape"}));
  std::this_thread::sleep_for(200ms);
  const std::vector<uint32_t> after = Held(f.Window);
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(Held(f.Window), after) << "the flight does not go on after the pause";
  EXPECT_NE(after, held);
  EXPECT_EQ(WindowTitle(f.Window), "juliascape: saved juliascape-0001.png");
  std::this_thread::sleep_for(2s);  // the notice goes after about two seconds
  EXPECT_EQ(WindowTitle(f.Window), "juliascape");

  ASSERT_TRUE(TypeKeys(f.Window, {"Escape"}));
  ExpectCreditsAndSuccess(EndOfRun(f.Child, f.Child.Started()),
                          "juliascape: saved juliascape-0001.png\n");
  ReadBack png;
  ReadPng(ReadFileBytes(f.Dir.File("juliascape-0001.png")), png);
  EXPECT_TRUE(png.Ok);
  EXPECT_EQ(png.Width, 1600u);
}

// A pause of a third of a second (shorter than the half second after which
// the retrace clock gives up on a stalled program): with the clock held,
// the refreshes of the pause are never made up, so the flight is that many
// retraces behind the clock afterwards. Without the hold they would be
// raced through at once.
TEST(Pause, TheRetraceClockHoldsAndNoFrameIsMadeUpAfterwards) {
  SKIP_WITHOUT_DISPLAY();
  Flight f({"env", "SCAPE_FRAME_STATS=1", JuliascapePath});
  ASSERT_NE(f.Window, 0u);
  ASSERT_TRUE(FocusWindow(f.Window));
  std::this_thread::sleep_for(1500ms);  // a stats line or two before
  ASSERT_TRUE(TypeKeys(f.Window, {"Pause"}, 0ms));
  const SteadyClock::time_point paused = SteadyClock::now();
  std::this_thread::sleep_until(paused + 333ms);
  ASSERT_TRUE(TypeKeys(f.Window, {"x"}, 0ms));
  const SteadyClock::time_point resumed = SteadyClock::now();
  std::this_thread::sleep_for(2500ms);
  ASSERT_TRUE(TypeKeys(f.Window, {"Escape"}));
  const ChildExit r = f.Child.Wait(RunLimit);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;

  // The pause as the program held it, on its own clock.
  double held_from = 0, held_to = 0;
  const size_t held = r.Stderr.find("frame stats: held from clock ");
  ASSERT_NE(held, std::string::npos) << r.Stderr;
  ASSERT_EQ(std::sscanf(r.Stderr.c_str() + held, "frame stats: held from clock %lf s to %lf s",
                        &held_from, &held_to),
            2);
  const std::vector<FrameStats> stats = ParseFrameStats(r.Stderr);
  const FrameStats* before = nullptr;
  const FrameStats* after = nullptr;
  for (const FrameStats& s : stats) {
    if (s.Clock < held_from) before = &s;
    if (after == nullptr && s.Clock > held_to + 1.0) after = &s;
  }
  ASSERT_TRUE(before != nullptr && after != nullptr) << r.Stderr;
  const double pause = held_to - held_from;
  const double typed = std::chrono::duration<double>(resumed - paused).count();
  const double flown = (after->Retraces - before->Retraces) * RefreshSeconds;
  const double passed = after->Clock - before->Clock;
  // Behind by the pause: not a refresh of it made up. A busy machine may
  // lose a few refreshes besides (never gain any), but not a pause's worth.
  EXPECT_GE(passed - flown, pause - 2 * RefreshSeconds)
      << "flown " << flown << " s of " << passed << " s with a pause of " << pause << " s";
  EXPECT_LE(passed - flown, pause + std::max(6 * RefreshSeconds, pause / 2))
      << "flown " << flown << " s of " << passed << " s with a pause of " << pause << " s";
  // The keys held it about as long as they were typed apart.
  EXPECT_NEAR(pause, typed, 0.25) << "held " << pause << " s for keys " << typed << " s apart";
}

TEST(Pause, ClosingTheWindowAndBreakingStillWork) {
  SKIP_WITHOUT_DISPLAY();
  {
    SCOPED_TRACE("closed while paused");
    Flight f({JuliascapePath});
    ASSERT_NE(f.Window, 0u);
    ASSERT_TRUE(TypeKeys(f.Window, {"Pause"}));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(RequestClose(f.Window));
    const SteadyClock::time_point closed = SteadyClock::now();
    const ChildExit r = EndOfRun(f.Child, closed);
    ExpectCreditsAndSuccess(r);
    EXPECT_LT(r.SecondsToExit, PromptEndSeconds);
  }
  {
    SCOPED_TRACE("Ctrl+C while paused");
    Flight f({JuliascapePath});
    ASSERT_NE(f.Window, 0u);
    ASSERT_TRUE(TypeKeys(f.Window, {"Pause"}));
    std::this_thread::sleep_for(200ms);
    const SteadyClock::time_point sent = SteadyClock::now();
    kill(f.Child.Pid(), SIGINT);
    const ChildExit r = f.Child.Wait(RunLimit, sent);
    EXPECT_EQ(r.ExitCode, 255);
    EXPECT_EQ(r.Stderr, "^C\n");
    EXPECT_EQ(r.Stdout, "");
    EXPECT_LT(r.SecondsToExit, PromptEndSeconds);
  }
}

}  // namespace
