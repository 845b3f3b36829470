// The virtual retrace: its exact period, its recovery from a stall, the
// retraces a refresh point passes and the line the beam is on.
#include <gtest/gtest.h>

#include "host/pc/beam_palette.h"
#include "host/pc/retrace_clock.h"

namespace {

constexpr int64_t Second = 1'000'000'000;

TEST(RetraceClock, RetracesFallAtExactMultiplesOfTheRefresh) {
  RetraceClock clock;
  StartRetraces(clock, 5 * Second);
  EXPECT_EQ(clock.Next, 1);
  EXPECT_EQ(RetraceTime(clock, 0), 5 * Second);
  // 1007 refreshes are exactly 14.368 s, however far out: nothing drifts
  // from adding up rounded periods.
  EXPECT_EQ(RetraceTime(clock, 1007), 5 * Second + 14'368'000'000);
  EXPECT_EQ(RetraceTime(clock, 1) - RetraceTime(clock, 0), 14'268'123);  // 14368000000 / 1007, down
  EXPECT_EQ(RetraceTime(clock, 100 * 1007), 5 * Second + 1'436'800'000'000);
}

TEST(RetraceClock, AStallOfMoreThanHalfASecondStartsTheCountAfresh) {
  RetraceClock clock;
  StartRetraces(clock, 0);
  const int64_t due = DueRetrace(clock, 0);
  EXPECT_EQ(due, RetraceTime(clock, 1));
  // Late by up to half a second: the missed retraces are still due.
  EXPECT_EQ(DueRetrace(clock, due + Second / 2), due);
  // Later than that: due at once, counted from now.
  const int64_t now = due + Second / 2 + 1;
  EXPECT_EQ(DueRetrace(clock, now), now);
  EXPECT_EQ(clock.Next, 0);
  EXPECT_EQ(clock.Epoch, now);
}

TEST(RetraceClock, ARefreshPointPassesEveryRetraceThatHasCome) {
  RetraceClock clock;
  StartRetraces(clock, 0);
  EXPECT_EQ(PassDueRetraces(clock, RetraceTime(clock, 1) - 1), 0);
  EXPECT_EQ(clock.Next, 1);
  EXPECT_EQ(PassDueRetraces(clock, RetraceTime(clock, 1)), 1);
  EXPECT_EQ(clock.Next, 2);
  EXPECT_EQ(PassDueRetraces(clock, RetraceTime(clock, 5) + 1), 4);
  EXPECT_EQ(clock.Next, 6);
}

TEST(RetraceClock, TheBeamCrossesTheLinesOfOneRefresh) {
  RetraceClock clock;
  EXPECT_EQ(BeamLine(clock, 123), 0);  // not started
  StartRetraces(clock, 0);
  const int64_t period = RetraceTime(clock, 1);
  EXPECT_EQ(BeamLine(clock, 0), 0);
  EXPECT_EQ(BeamLine(clock, period / 2), RefreshLines / 2);
  EXPECT_EQ(BeamLine(clock, period * 400 / RefreshLines + 1), 400);  // past the picture
  // A late program's beam stays on the last line; time before the retrace
  // counts as its start.
  EXPECT_EQ(BeamLine(clock, 3 * period), RefreshLines - 1);
  EXPECT_EQ(BeamLine(clock, -5), 0);
}

TEST(RetraceClock, AHeldClockMakesNoRefreshUpAndKeepsTheBeamWhereItWas) {
  RetraceClock clock;
  StartRetraces(clock, 0);
  const int64_t period = RetraceTime(clock, 1);
  // Paused a third of a second (about 23 refreshes) a quarter into refresh 1.
  const int64_t paused_at = period / 4, held = Second / 3;
  const int line = BeamLine(clock, paused_at);
  HoldRetraces(clock, held);
  const int64_t resumed = paused_at + held;
  EXPECT_EQ(BeamLine(clock, resumed), line);
  EXPECT_EQ(PassDueRetraces(clock, resumed), 0) << "a refresh made up after the pause";
  EXPECT_EQ(DueRetrace(clock, resumed), period + held);
  EXPECT_EQ(clock.Next, 1);
  // Without the hold, the 23 refreshes would all be due at once.
  RetraceClock unheld;
  StartRetraces(unheld, 0);
  EXPECT_EQ(PassDueRetraces(unheld, resumed), 23);
}

}  // namespace
