// The monitor's look drawn and timed in WebAssembly under Node (the web
// tree's scape_monitor_timing; `node scape_monitor_timing.js`): a whole
// refresh, every row drawn anew, with the border, at 1920x1080 and
// 3840x2160, by the SSE4.1 path (WebAssembly SIMD there) and the plain
// one. It prints one line a measurement: the median of its batches in
// milliseconds a refresh.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/monitor/monitor_drawing.h"

namespace {

constexpr int Batches = 9;
constexpr int RefreshesPerBatch = 10;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A refresh of varied bytes and a palette of varied colours, as a
// flight's would be: every byte of every colour reaches the arithmetic.
struct Refresh {
  BeamPalette Beam;
  std::vector<uint8_t> Screen = std::vector<uint8_t>(ScreenPixels);
};

Refresh VariedRefresh() {
  Refresh r;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (uint32_t& colour : r.Beam.AtStart) colour = next() >> 8;
  for (uint8_t& byte : r.Screen) byte = static_cast<uint8_t>(next() >> 24);
  return r;
}

double MedianMs(int width, int height, MonitorPath path) {
  const MonitorPlan plan = PlanMonitor(width, height, true);
  const Refresh r = VariedRefresh();
  std::vector<uint32_t> output(static_cast<size_t>(width) * static_cast<size_t>(height));
  ShownPicture shown;
  MonitorRows rows;
  std::vector<OutputRows> changed;
  auto draw = [&] {
    shown.Valid = false;  // every row drawn anew
    changed.clear();
    DrawMonitorRefresh(plan, r.Beam, r.Screen.data(), output.data(), static_cast<size_t>(width),
                       shown, rows, changed, path);
  };
  draw();  // the working memory laid out once, as a run's first refresh does
  std::vector<double> batch;
  for (int b = 0; b < Batches; ++b) {
    const double start = NowMs();
    for (int i = 0; i < RefreshesPerBatch; ++i) draw();
    batch.push_back((NowMs() - start) / RefreshesPerBatch);
  }
  std::nth_element(batch.begin(), batch.begin() + Batches / 2, batch.end());
  return batch[Batches / 2];
}

}  // namespace

int main() {
  struct Size {
    int Width, Height;
  };
  struct Path {
    const char* Name;
    MonitorPath Path;
  };
  for (const Size s : {Size{1920, 1080}, Size{3840, 2160}})
    for (const Path p :
         {Path{"sse41", MonitorPath::Sse41}, Path{"portable", MonitorPath::Portable}})
      if (MonitorPathAvailable(p.Path))
        std::printf("monitor %dx%d border %s: %.2f ms\n", s.Width, s.Height, p.Name,
                    MedianMs(s.Width, s.Height, p.Path));
  return 0;
}
