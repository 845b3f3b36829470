// The frame statistics: with SCAPE_FRAME_STATS set, the retraces, the
// pictures and the late retraces, told on standard error.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/window/window_host.h"

namespace window_host {
namespace {

// With SCAPE_FRAME_STATS set in the environment, a line a second on
// standard error: the steady clock in seconds, the retraces waited for,
// the pictures drawn and the retraces the program came to late so far
// (scripts/measure_window.sh reads it), and during a recording the frames
// handed over to the recorder and those it has given to the file.
struct FrameStats {
  bool On = std::getenv("SCAPE_FRAME_STATS") != nullptr;
  int64_t Retraces = 0, Pictures = 0, Late = 0;
  std::chrono::steady_clock::time_point NextReport{};
};
FrameStats Stats;
}  // namespace

void CountRetrace(bool late) {
  ++Stats.Retraces;
  if (late) ++Stats.Late;
}

void ReportFrameStats(bool now_anyway) {
  if (!Stats.On) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < Stats.NextReport && !now_anyway) return;
  Stats.NextReport = now + std::chrono::seconds(1);
  char line[160];
  std::snprintf(line, sizeof line,
                "frame stats: clock %.6f s, %lld retraces, %lld pictures, %lld late",
                std::chrono::duration<double>(now.time_since_epoch()).count(),
                static_cast<long long>(Stats.Retraces), static_cast<long long>(Stats.Pictures),
                static_cast<long long>(Stats.Late));
  std::fputs(line, stderr);
  if (int64_t handed = 0, written = 0; RecordingProgress(handed, written))
    std::fprintf(stderr, ", recording %lld handed over, %lld written",
                 static_cast<long long>(handed), static_cast<long long>(written));
  std::fputc('\n', stderr);
}

void ReportHeldClock(int64_t from_ns, int64_t to_ns) {
  if (!Stats.On) return;
  std::fprintf(stderr, "frame stats: held from clock %.6f s to %.6f s\n", from_ns / 1e9,
               to_ns / 1e9);
}

void CountPicture() { ++Stats.Pictures; }

}  // namespace window_host
