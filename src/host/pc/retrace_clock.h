// The virtual vertical retrace of mode 13h, on a host's own clock.
//
// One refresh is 800 dots a line and 449 lines at a 25.175 MHz dot clock:
// 70.086 refreshes a second, in nanoseconds the exact fraction
// 14368000000 / 1007. Retrace n falls at the epoch plus n refreshes,
// computed afresh from n each time, so that no rounding accumulates. Times
// are the host clock's, in nanoseconds.
#pragma once

#include <cstdint>

struct RetraceClock {
  int64_t Epoch = 0;  // the clock at retrace 0
  int64_t Next = 0;   // the number of the next retrace to come
  bool Started = false;
};

// When retrace n falls.
int64_t RetraceTime(const RetraceClock& clock, int64_t n);

// Counts the retraces from `now`, as the display mode is set: `now` is
// retrace 0 and retrace 1 is the next to come.
void StartRetraces(RetraceClock& clock, int64_t now);

// When the next retrace is due. A program that has fallen more than half a
// second behind (a stall, a suspended process, a hidden page) starts the
// count afresh from `now`, due at once, rather than racing through the
// retraces it missed.
int64_t DueRetrace(RetraceClock& clock, int64_t now);

// Moves past every retrace that has come by `now` and answers how many
// (0 when the next is not yet due), as a refresh point does.
int64_t PassDueRetraces(RetraceClock& clock, int64_t now);

// Holds the clock for held_ns: every retrace still to come falls that much
// later, and the beam is where it was, as if the time had not passed. A
// paused machine makes no refresh up afterwards.
void HoldRetraces(RetraceClock& clock, int64_t held_ns);

// The scanline the virtual beam has reached at `now`: the part of the
// refresh period gone since the last retrace, times 449. A program that is
// late keeps the beam on the last line, as the refresh is not shown before
// its next retrace.
int BeamLine(const RetraceClock& clock, int64_t now);
