// The frame timed the same way natively and in WebAssembly, so that the
// browser's cost can be set against the native one in one run
// (scripts/measure_web.sh runs it from build/bench, and from build-web
// under Node and in a page of headless Chromium), and the Windows build's
// under Wine against the native one (scripts/measure_windows.sh). It prints one line a
// measurement: its name and the median of its batches in microseconds.
//
// The worlds and the flight path are scape_bench's (bench_worlds.h).
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifdef _WIN32
#include <filesystem>
#endif

#include "bench_worlds.h"
#include "platform.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/title_strip.h"
#include "render/voxel_caster.h"

namespace {

void WholeFrame() {
  CastVoxelColumns();
  DrawSkyPlane();
  DrawTitleStrip();
}
void Nothing() {}

constexpr int Batches = 21;
constexpr int FramesPerBatch = 1000;

double NowUs() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// The median over batches of one frame's time: the ray table and the work.
double Median(const World& world, void (*work)()) {
  Use(world);
  std::vector<double> batch;
  for (int b = 0; b < Batches; ++b) {
    const double start = NowUs();
    for (int f = 0; f < FramesPerBatch; ++f) {
      MoveCamera();
      BuildRayTable();
      work();
    }
    batch.push_back((NowUs() - start) / FramesPerBatch);
  }
  std::nth_element(batch.begin(), batch.begin() + Batches / 2, batch.end());
  return batch[Batches / 2];
}

}  // namespace

int main() {
  // The Julia generator writes its dump file into the current directory.
#ifdef _WIN32
  // The Windows build (timed under Wine against the native one,
  // scripts/measure_windows.sh): a folder of its own in the temporary one.
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("scape-frame-timing-" + std::to_string(NowUs()));
  if (!fs::create_directory(dir)) return 1;
  fs::current_path(dir);
  SetUpWorlds();
  fs::current_path(dir.parent_path());
  fs::remove_all(dir);
#else
  char dir[] = "/tmp/scape-frame-timing-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  SetUpWorlds();
  std::remove("julia.8rw");
  if (chdir("/") != 0 || rmdir(dir) != 0) return 1;
#endif

  struct Measurement {
    const char* Name;
    const World* Of;
    void (*Work)();
  };
  const Measurement measurements[] = {
      {"frame/julia", &JuliaWorld, WholeFrame},
      {"frame/mandel", &MandelbrotWorld, WholeFrame},
      {"caster/julia", &JuliaWorld, CastVoxelColumns},
      {"caster/mandel", &MandelbrotWorld, CastVoxelColumns},
      {"sky", &JuliaWorld, DrawSkyPlane},
      {"title_strip", &JuliaWorld, DrawTitleStrip},
      {"ray_table", &JuliaWorld, Nothing},
  };
  for (const Measurement& m : measurements)
    std::printf("%-14s %8.2f\n", m.Name, Median(*m.Of, m.Work));
  return 0;
}
