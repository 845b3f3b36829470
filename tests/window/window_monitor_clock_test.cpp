// The monitor's refreshes, which pictures are shown at in vsync mode.
#include "host/window/input/window_monitor_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Second = 1'000'000'000;

TEST(MonitorClock, RefreshesFallAtExactFractionsOfASecond) {
  MonitorClock clock;
  StartMonitor(clock, 60, 3 * Second);
  EXPECT_EQ(MonitorRefreshTime(clock, 0), 3 * Second);
  EXPECT_EQ(MonitorRefreshTime(clock, 1), 3 * Second + 16'666'666);
  EXPECT_EQ(MonitorRefreshTime(clock, 60), 4 * Second);
  EXPECT_EQ(MonitorRefreshTime(clock, 60 * 3600 + 1), 3 * Second + 3600 * Second + 16'666'666);
  StartMonitor(clock, 0, 0);  // a rate the display does not tell
  EXPECT_EQ(clock.Hertz, 60);
  StartMonitor(clock, 144, 0);
  EXPECT_EQ(MonitorRefreshTime(clock, 144), Second);
}

// Shown on time, the refreshes come one after another; left behind, the
// clock skips to the first refresh after now instead of racing through
// the missed ones.
TEST(MonitorClock, ALateClockSkipsToTheNextRefreshAfterNow) {
  MonitorClock clock;
  StartMonitor(clock, 60, 0);
  EXPECT_EQ(DueMonitorRefresh(clock, 0), MonitorRefreshTime(clock, 1));
  ++clock.Next;
  // A little late for refresh 2: it is still the one due.
  EXPECT_EQ(DueMonitorRefresh(clock, MonitorRefreshTime(clock, 2) + 1000),
            MonitorRefreshTime(clock, 2));
  // Half a second late: the first refresh after now.
  const int64_t now = Second / 2 + 5;
  EXPECT_EQ(DueMonitorRefresh(clock, now), MonitorRefreshTime(clock, 31));
  EXPECT_EQ(clock.Next, 31);
  EXPECT_GT(MonitorRefreshTime(clock, 31), now);
  EXPECT_LE(MonitorRefreshTime(clock, 30), now);
}

}  // namespace
