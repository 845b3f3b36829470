// Signals from outside the window: termination, and a process stopped and
// continued in flight.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "test_support.h"

namespace {

TEST(Signals, TerminationAndBreakEndTheRunAtOnceAndLeaveNoTemporaryFile) {
  SKIP_WITHOUT_DISPLAY();
  // Early (the map and its file being made), on the wait screen, in flight.
  for (const int signal_number : {SIGTERM, SIGINT}) {
    for (const auto after : {150ms, OnWaitScreen, InFlight}) {
      TempDirectory dir;
      ChildProcess child({JuliascapePath}, dir.Path());
      std::this_thread::sleep_for(after);
      const auto sent = SteadyClock::now();
      kill(child.Pid(), signal_number);
      const ChildExit exit = child.Wait(RunLimit, sent);
      if (signal_number == SIGTERM) {
        EXPECT_EQ(exit.Signal, SIGTERM) << "after " << after.count() << " ms";
      } else {
        EXPECT_EQ(exit.ExitCode, 255) << "after " << after.count() << " ms";
        EXPECT_EQ(exit.Stderr, "^C\n");
      }
      EXPECT_LT(exit.SecondsToExit, PromptEndSeconds);
      EXPECT_EQ(exit.Stdout, "");
      const std::vector<std::string> names = ListDirectory(dir.Path());
      EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"julia.8rw"})
          << names.size() << " files left, the first " << names[0];
    }
  }
}

TEST(Signals, StoppedAndContinuedItResumesAtItsPaceWithoutRacing) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child({"env", "SCAPE_FRAME_STATS=1", JuliascapePath}, dir.Path());
  std::this_thread::sleep_for(InFlight);
  kill(child.Pid(), SIGSTOP);
  std::this_thread::sleep_for(2s);
  kill(child.Pid(), SIGCONT);
  std::this_thread::sleep_for(3500ms);
  kill(child.Pid(), SIGINT);
  const ChildExit exit = child.Wait(RunLimit);
  ASSERT_EQ(exit.ExitCode, 255) << exit.Stderr;
  const std::vector<FrameStats> stats = ParseFrameStats(exit.Stderr);
  ASSERT_GE(stats.size(), 6u) << exit.Stderr;
  // A line a second, on the program's own clock, and one at the end. The
  // missed refreshes are not made up for: no second holds more than 70
  // retraces, the stretch with the stop in it far fewer, and the whole
  // seconds all about 70 (a busy machine may lose a few, never add any).
  bool saw_the_stop = false;
  for (size_t i = 1; i < stats.size(); ++i) {
    const double seconds = stats[i].Clock - stats[i - 1].Clock;
    const double rate = (stats[i].Retraces - stats[i - 1].Retraces) / seconds;
    if (seconds > 1.5) {
      saw_the_stop = true;
      EXPECT_LT(rate, 40.0) << "the stopped time is not flown through afterwards";
    } else if (seconds > 0.9) {
      EXPECT_LT(rate, 72.0) << "line " << i << ": " << seconds << " s";
      if (i > 1) {
        EXPECT_GT(rate, 60.0) << "line " << i << ": " << seconds << " s";
      }
    }
  }
  EXPECT_TRUE(saw_the_stop);
}

}  // namespace
