#include "host/pc/retrace_clock.h"

#include <algorithm>
#include <ratio>

#include "host/pc/beam_palette.h"

namespace {

// One refresh in nanoseconds, RefreshNum / RefreshDen: 800 * 449 dots at
// 25.175 MHz.
using RefreshNanoseconds = std::ratio_multiply<std::ratio<800 * 449, 25'175'000>, std::giga>;
constexpr int64_t RefreshNum = RefreshNanoseconds::num;
constexpr int64_t RefreshDen = RefreshNanoseconds::den;
static_assert(RefreshNum == 14'368'000'000 && RefreshDen == 1007);

constexpr int64_t StallLimit = 500'000'000;  // half a second

void Restart(RetraceClock& clock, int64_t now) {
  clock.Epoch = now;
  clock.Next = 0;
  clock.Started = true;
}

}  // namespace

int64_t RetraceTime(const RetraceClock& clock, int64_t n) {
  // Splitting n by the denominator keeps the product far from overflowing
  // (centuries of refreshes).
  return clock.Epoch + (n / RefreshDen) * RefreshNum + (n % RefreshDen) * RefreshNum / RefreshDen;
}

void StartRetraces(RetraceClock& clock, int64_t now) {
  Restart(clock, now);
  clock.Next = 1;
}

int64_t DueRetrace(RetraceClock& clock, int64_t now) {
  if (!clock.Started || now - RetraceTime(clock, clock.Next) > StallLimit) Restart(clock, now);
  return RetraceTime(clock, clock.Next);
}

int64_t PassDueRetraces(RetraceClock& clock, int64_t now) {
  if (now < DueRetrace(clock, now)) return 0;
  const int64_t first = clock.Next;
  while (RetraceTime(clock, clock.Next) <= now) ++clock.Next;
  return clock.Next - first;
}

void HoldRetraces(RetraceClock& clock, int64_t held_ns) {
  if (clock.Started) clock.Epoch += held_ns;
}

int BeamLine(const RetraceClock& clock, int64_t now) {
  if (!clock.Started || clock.Next < 1) return 0;
  const int64_t gone =
      std::clamp<int64_t>(now - RetraceTime(clock, clock.Next - 1), 0, RefreshNum / RefreshDen);
  return static_cast<int>(
      std::min<int64_t>(gone * RefreshLines * RefreshDen / RefreshNum, RefreshLines - 1));
}
