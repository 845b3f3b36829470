#include "host/window/input/window_monitor_clock.h"

namespace {
constexpr int64_t Second = 1'000'000'000;
}  // namespace

void StartMonitor(MonitorClock& clock, int hertz, int64_t now) {
  clock.Epoch = now;
  clock.Hertz = hertz > 0 ? hertz : 60;
  clock.Next = 1;
}

int64_t MonitorRefreshTime(const MonitorClock& clock, int64_t k) {
  // Whole seconds apart from the rest keeps the product small.
  return clock.Epoch + (k / clock.Hertz) * Second + (k % clock.Hertz) * Second / clock.Hertz;
}

int64_t DueMonitorRefresh(MonitorClock& clock, int64_t now) {
  const int64_t last = MonitorRefreshTime(clock, clock.Next - 1);
  if (now - last >= 2 * (Second / clock.Hertz)) {
    // Past the one due: the first refresh after now.
    clock.Next = (now - clock.Epoch) / Second * clock.Hertz;
    while (MonitorRefreshTime(clock, clock.Next) <= now) ++clock.Next;
  }
  return MonitorRefreshTime(clock, clock.Next);
}
