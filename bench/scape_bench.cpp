// The frame and the precalculation, measured on the real maps of both
// programs with a moving camera, with the plain renderers measured in the
// same run for comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "baseline_presenting.h"
#include "baseline_renderers.h"
#include "bench_worlds.h"
#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/pc/beam_palette.h"
#include "host/pc/default_palette.h"
#include "host/picture/picture_scaling.h"
#include "host/scripted/scripted_host.h"
#include "recording_bench.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/title_strip.h"
#include "render/voxel_caster.h"
#include "test_buffers.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

template <void (*Work)()>
void Frames(benchmark::State& state, const World* world) {
  Use(*world);
  for (auto _ : state) {
    MoveCamera();
    BuildRayTable();
    Work();
    benchmark::DoNotOptimize(VgaScreen[150 * 320]);
  }
}

void WholeFrame() {
  CastVoxelColumns();
  DrawSkyPlane();
  DrawTitleStrip();
}
void BaselineWholeFrame() {
  BaselineCastVoxelColumns();
  BaselineDrawSkyPlane();
  DrawTitleStrip();
}
void Nothing() {}

template <void (*Work)()>
void Precalculation(benchmark::State& state, const World* world) {
  for (auto _ : state) {
    state.PauseTiming();
    ScriptedBegin({});
    if (world) Use(*world);
    state.ResumeTiming();
    Work();
    benchmark::ClobberMemory();
  }
}

void ColourMapFromJulia() {
  // The map a colour map is built from, without the lakes it lowers.
  BuildColourMap();
}

// ---- Presenting a picture ------------------------------------------------

// A flight picture in the landscape palette's place (any 256 colours cost
// the same), shown in a window of the given size.
struct Presenting {
  int Width, Height;
  std::vector<uint8_t> Screen = std::vector<uint8_t>(ScreenPixels);
  BeamPalette Beam;
  std::vector<uint32_t> Output;
  Presenting(int width, int height)
      : Width(width), Height(height), Output(static_cast<size_t>(width) * height) {
    Use(JuliaWorld);
    BuildRayTable();
    WholeFrame();
    std::memcpy(Screen.data(), VgaScreen, ScreenPixels);
    ResetBeamPalette(Beam, DefaultVgaPalette());
  }
  // A pixel of every row changed, as in flight, where every row moves.
  void Move(int frame) {
    for (int y = 0; y < ScreenHeight; ++y)
      Screen[static_cast<size_t>(y) * ScreenWidth + frame % 320] ^= 1;
  }
};

// Today's way: the refresh composed into a 320 x 200 picture, then every
// output pixel scaled from it.
void PresentBaseline(benchmark::State& state, int width, int height) {
  Presenting p(width, height);
  BaselinePresenter presenter{PlanSharpScaler(LayOutPicture(width, height))};
  int frame = 0;
  for (auto _ : state) {
    p.Move(frame++);
    BaselinePresent(presenter, p.Beam, p.Screen.data(), p.Output.data(), static_cast<size_t>(width),
                    width, height);
    benchmark::DoNotOptimize(p.Output[p.Output.size() / 2]);
  }
}

// The window's drawing straight from the bytes. Whole: the output drawn
// whole every time, as after a resize; otherwise what changed, as in
// flight (every row, but not the border).
void Present(benchmark::State& state, int width, int height, DrawingPath path, bool whole) {
  Presenting p(width, height);
  const OutputPlan plan = PlanOutput(width, height);
  ShownPicture shown;
  DrawingRows rows;
  std::vector<OutputRows> changed;
  int frame = 0;
  for (auto _ : state) {
    p.Move(frame++);
    if (whole) shown.Valid = false;
    changed.clear();
    DrawRefresh(plan, p.Beam, p.Screen.data(), p.Output.data(), static_cast<size_t>(width), shown,
                rows, changed, path);
    benchmark::DoNotOptimize(p.Output[p.Output.size() / 2]);
  }
}

// Keeps each run's median real time (in microseconds), to print ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Median;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Median[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The Julia generator writes its dump file into the current directory.
  char dir[] = "/tmp/scape-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  SetUpWorlds();

  constexpr int Repetitions = 7;
  auto frame = [&](const char* name, auto fn, const World* world) {
    benchmark::RegisterBenchmark(name, fn, world)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(Repetitions)
        ->ReportAggregatesOnly(true);
  };
  for (const auto& [program, world] :
       {std::pair{"julia", &JuliaWorld}, std::pair{"mandel", &MandelbrotWorld}}) {
    const std::string p = program;
    frame(("frame/" + p).c_str(), Frames<WholeFrame>, world);
    frame(("frame_baseline/" + p).c_str(), Frames<BaselineWholeFrame>, world);
    frame(("caster/" + p).c_str(), Frames<CastVoxelColumns>, world);
    frame(("caster_baseline/" + p).c_str(), Frames<BaselineCastVoxelColumns>, world);
    frame(("caster_pairs/" + p).c_str(), Frames<CastColumnPairs>, world);
#if SCAPE_HAS_SSE41_PATHS
    if (Sse41Available()) frame(("caster_sse41/" + p).c_str(), Frames<CastColumnGroups>, world);
#endif
  }
  for (const auto& [w, h] : {std::pair{960, 720}, std::pair{1920, 1080}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const auto present = [&](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(Repetitions)
          ->ReportAggregatesOnly(true);
    };
    present("present_baseline/" + size, [w, h](benchmark::State& s) { PresentBaseline(s, w, h); });
    present("present/" + size,
            [w, h](benchmark::State& s) { Present(s, w, h, FastestPath(), false); });
    present("present_whole/" + size,
            [w, h](benchmark::State& s) { Present(s, w, h, FastestPath(), true); });
    present("present_portable/" + size,
            [w, h](benchmark::State& s) { Present(s, w, h, DrawingPath::Portable, false); });
  }
  frame("sky", Frames<DrawSkyPlane>, &JuliaWorld);
  frame("sky_baseline", Frames<BaselineDrawSkyPlane>, &JuliaWorld);
  frame("sky_rows", Frames<DrawSkyRows>, &JuliaWorld);
  frame("title_strip", Frames<DrawTitleStrip>, &JuliaWorld);
  frame("ray_table", Frames<Nothing>, &JuliaWorld);

  auto precalc = [&](const char* name, auto fn, const World* world) {
    benchmark::RegisterBenchmark(name, fn, world)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  };
  precalc("precalc/julia_map+file", Precalculation<GenerateJuliaMap>, nullptr);
  precalc("precalc/mandelbrot_map", Precalculation<GenerateMandelbrotMap>, nullptr);
  precalc("precalc/colour_map", Precalculation<ColourMapFromJulia>, &JuliaWorld);
  precalc("precalc/cloud_texture", Precalculation<BuildCloudTexture>, nullptr);
  precalc("precalc/projection_table", Precalculation<BuildProjectionTable>, nullptr);
  precalc("precalc/title_strip", Precalculation<BuildTitleStrip>, nullptr);
  RegisterRecordingBenchmarks();

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto ratio = [&](const std::string& baseline, const std::string& production) {
    const auto b = reporter.Median.find(baseline), p = reporter.Median.find(production);
    if (b == reporter.Median.end() || p == reporter.Median.end()) return;
    std::printf("%-28s %8.1f us, baseline %8.1f us: %.2fx faster\n", production.c_str(), p->second,
                b->second, b->second / p->second);
  };
  std::printf("\nProduction against the plain baseline, same run (medians):\n");
  for (const char* program : {"julia", "mandel"}) {
    const std::string p = program;
    ratio("frame_baseline/" + p, "frame/" + p);
    ratio("caster_baseline/" + p, "caster/" + p);
  }
  for (const char* size : {"960x720", "1920x1080"}) {
    const std::string s = size;
    for (const char* way : {"present/", "present_whole/", "present_portable/"})
      ratio("present_baseline/" + s, way + s);
  }
  ratio("sky_baseline", "sky");
  ratio("sky_baseline", "sky_rows");
  benchmark::Shutdown();
  std::string cleanup = std::string("rm -rf ") + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
