// A monitor's own refreshes, for showing pictures at its pace rather than
// at each virtual retrace: the retraces go on setting the program's pace,
// and at each of the monitor's refreshes the newest picture finished by a
// retrace is shown. Refresh k falls at the epoch plus k periods, computed
// afresh from k, so that no rounding accumulates. Times are the host
// clock's, in nanoseconds.
#pragma once

#include <cstdint>

struct MonitorClock {
  int64_t Epoch = 0;
  int Hertz = 60;
  int64_t Next = 1;  // the number of the next refresh to come
};

// Counts the monitor's refreshes from now, at the given rate; a rate the
// display does not tell (0 or less) is taken as 60 Hz.
void StartMonitor(MonitorClock& clock, int hertz, int64_t now);

// When refresh k falls.
int64_t MonitorRefreshTime(const MonitorClock& clock, int64_t k);

// When the next refresh is due. A clock left behind (no picture was shown
// for a while) moves on to the first refresh after now rather than showing
// the ones it missed.
int64_t DueMonitorRefresh(MonitorClock& clock, int64_t now);
