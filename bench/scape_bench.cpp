// The frame and the precalculation, measured on the real maps of both
// programs with a moving camera; then each production path against its
// plain baseline, the two timed in turns (interleaved.h).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baseline_presenting.h"
#include "baseline_renderers.h"
#include "bench_worlds.h"
#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/monitor/monitor_drawing.h"
#include "host/pc/beam_palette.h"
#include "host/pc/default_palette.h"
#include "host/picture/picture_scaling.h"
#include "host/scripted/scripted_host.h"
#include "interleaved.h"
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

// A frame benchmark's step: the camera moved, the rays built, the work.
template <void (*Work)()>
void FrameStep() {
  MoveCamera();
  BuildRayTable();
  Work();
  benchmark::DoNotOptimize(VgaScreen[150 * 320]);
}

template <void (*Work)()>
void Frames(benchmark::State& state, const World* world) {
  Use(*world);
  for (auto _ : state) FrameStep<Work>();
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
  int Frame = 0;
  Presenting(int width, int height)
      : Width(width), Height(height), Output(static_cast<size_t>(width) * height) {
    Use(JuliaWorld);
    BuildRayTable();
    WholeFrame();
    std::memcpy(Screen.data(), VgaScreen, ScreenPixels);
    ResetBeamPalette(Beam, DefaultVgaPalette());
  }
  // A pixel of every row changed, as in flight, where every row moves.
  void Move() {
    const int column = Frame++ % ScreenWidth;
    for (int y = 0; y < ScreenHeight; ++y)
      Screen[static_cast<size_t>(y) * ScreenWidth + column] ^= 1;
  }
};

// Today's way: the refresh composed into a 320 x 200 picture, then every
// output pixel scaled from it.
struct BaselinePresenting {
  Presenting& P;
  BaselinePresenter Presenter;
  explicit BaselinePresenting(Presenting& p)
      : P(p), Presenter{PlanSharpScaler(LayOutPicture(p.Width, p.Height))} {}
  void Step() {
    P.Move();
    BaselinePresent(Presenter, P.Beam, P.Screen.data(), P.Output.data(),
                    static_cast<size_t>(P.Width), P.Width, P.Height);
    benchmark::DoNotOptimize(P.Output[P.Output.size() / 2]);
  }
};

// The window's drawing straight from the bytes. Whole: the output drawn
// whole every time, as after a resize; otherwise what changed, as in
// flight (every row, but not the border).
struct WindowPresenting {
  Presenting& P;
  OutputPlan Plan;
  DrawingPath Path;
  bool Whole;
  ShownPicture Shown;
  DrawingRows Rows;
  std::vector<OutputRows> Changed;
  WindowPresenting(Presenting& p, DrawingPath path, bool whole)
      : P(p), Plan(PlanOutput(p.Width, p.Height)), Path(path), Whole(whole) {}
  void Step() {
    P.Move();
    if (Whole) Shown.Valid = false;
    Changed.clear();
    DrawRefresh(Plan, P.Beam, P.Screen.data(), P.Output.data(), static_cast<size_t>(P.Width), Shown,
                Rows, Changed, Path);
    benchmark::DoNotOptimize(P.Output[P.Output.size() / 2]);
  }
};

// The monitor's look (--monitor=crt, with its border), drawn as the window
// draws it in flight: every row changed.
struct MonitorPresenting {
  Presenting& P;
  MonitorPlan Plan;
  MonitorPath Path;
  ShownPicture Shown;
  MonitorRows Rows;
  std::vector<OutputRows> Changed;
  MonitorPresenting(Presenting& p, MonitorPath path)
      : P(p), Plan(PlanMonitor(p.Width, p.Height, true)), Path(path) {}
  void Step() {
    P.Move();
    Changed.clear();
    DrawMonitorRefresh(Plan, P.Beam, P.Screen.data(), P.Output.data(), static_cast<size_t>(P.Width),
                       Shown, Rows, Changed, Path);
    benchmark::DoNotOptimize(P.Output[P.Output.size() / 2]);
  }
};

void PresentBaseline(benchmark::State& state, int width, int height) {
  Presenting picture(width, height);
  BaselinePresenting presenting(picture);
  for (auto _ : state) presenting.Step();
}

void Present(benchmark::State& state, int width, int height, DrawingPath path, bool whole) {
  Presenting picture(width, height);
  WindowPresenting presenting(picture, path, whole);
  for (auto _ : state) presenting.Step();
}

void PresentMonitor(benchmark::State& state, int width, int height, MonitorPath path) {
  Presenting picture(width, height);
  MonitorPresenting presenting(picture, path);
  for (auto _ : state) presenting.Step();
}

// ---- Production against baseline, in turns -------------------------------

// Each side flies the same path from the world's start with a camera of
// its own, so that a pair's two batches draw the same views.
template <void (*Work)()>
void Fly(CameraState& camera, int frames) {
  Camera = camera;
  for (int i = 0; i < frames; ++i) FrameStep<Work>();
  camera = Camera;
}

template <void (*Baseline)(), void (*Production)()>
Pairing FramePairing(const World* world) {
  Use(*world);
  Pairing pairing;
  pairing.Enter = [world] { Use(*world); };
  pairing.Baseline = [camera = Camera](int n) mutable { Fly<Baseline>(camera, n); };
  pairing.Production = [camera = Camera](int n) mutable { Fly<Production>(camera, n); };
  return pairing;
}

// Both sides present one picture into one window's image, as the window
// has one: at 1920 x 1080 two images of 8 MB would push each other out of
// the caches at every turn, which neither benchmark meets alone. Each step
// still changes a pixel of every row.
struct PresentingSides {
  Presenting Picture;
  BaselinePresenting Baseline;
  WindowPresenting Production;
  PresentingSides(int width, int height, DrawingPath path, bool whole)
      : Picture(width, height), Baseline(Picture), Production(Picture, path, whole) {}
};

Pairing PresentingPairing(int width, int height, DrawingPath path, bool whole) {
  const auto sides = std::make_shared<PresentingSides>(width, height, path, whole);
  Pairing pairing;
  pairing.Enter = [] {};
  pairing.Baseline = [sides](int n) {
    for (int i = 0; i < n; ++i) sides->Baseline.Step();
  };
  pairing.Production = [sides](int n) {
    for (int i = 0; i < n; ++i) sides->Production.Step();
  };
  return pairing;
}

// The monitor's look against the sharp scaling, into one window's image
// as above.
struct MonitorSides {
  Presenting Picture;
  WindowPresenting Sharp;
  MonitorPresenting Monitor;
  MonitorSides(int width, int height, MonitorPath path)
      : Picture(width, height), Sharp(Picture, FastestPath(), false), Monitor(Picture, path) {}
};

Pairing MonitorPairing(int width, int height, MonitorPath path) {
  const auto sides = std::make_shared<MonitorSides>(width, height, path);
  Pairing pairing;
  pairing.Enter = [] {};
  pairing.Baseline = [sides](int n) {
    for (int i = 0; i < n; ++i) sides->Sharp.Step();
  };
  pairing.Production = [sides](int n) {
    for (int i = 0; i < n; ++i) sides->Monitor.Step();
  };
  return pairing;
}

// A ratio to print, measured when both of its benchmarks ran (so that
// --benchmark_filter chooses the ratios as well). A cost is printed the
// other way up: what the production side costs, in the other's steps
// (the monitor's look against the sharp scaling).
struct Comparison {
  std::string Baseline, Production;
  std::function<Pairing()> Make;
  bool Cost = false;
};

// Passes the table through and notes which benchmarks ran.
class NotingReporter : public benchmark::ConsoleReporter {
 public:
  std::set<std::string> Ran;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) Ran.insert(run.run_name.function_name);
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
  std::vector<Comparison> comparisons;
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
    comparisons.push_back({"frame_baseline/" + p, "frame/" + p, [world] {
                             return FramePairing<BaselineWholeFrame, WholeFrame>(world);
                           }});
    comparisons.push_back({"caster_baseline/" + p, "caster/" + p, [world] {
                             return FramePairing<BaselineCastVoxelColumns, CastVoxelColumns>(world);
                           }});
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
    const auto compare = [&](const std::string& name, DrawingPath path, bool whole) {
      comparisons.push_back({"present_baseline/" + size, name + size,
                             [=] { return PresentingPairing(w, h, path, whole); }});
    };
    compare("present/", FastestPath(), false);
    compare("present_whole/", FastestPath(), true);
    compare("present_portable/", DrawingPath::Portable, false);
  }
  // The monitor's look at its cost against the sharp scaling.
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const auto present = [&](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(Repetitions)
          ->ReportAggregatesOnly(true);
    };
    if (w != 1920)
      present("present/" + size,
              [w, h](benchmark::State& s) { Present(s, w, h, FastestPath(), false); });
    // The fastest path; where that is AVX-512, AVX2 too, as a processor
    // without AVX-512 draws; and the portable reference.
    std::vector<std::pair<std::string, MonitorPath>> paths = {
        {"present_crt/", FastestMonitorPath()}};
    if (FastestMonitorPath() == MonitorPath::Avx512)
      paths.push_back({"present_crt_avx2/", MonitorPath::Avx2});
    paths.push_back({"present_crt_portable/", MonitorPath::Portable});
    for (const auto& [name, path] : paths) {
      present(name + size,
              [w, h, path = path](benchmark::State& s) { PresentMonitor(s, w, h, path); });
      comparisons.push_back({"present/" + size, name + size,
                             [=, path = path] { return MonitorPairing(w, h, path); }, true});
    }
  }
  frame("sky", Frames<DrawSkyPlane>, &JuliaWorld);
  frame("sky_baseline", Frames<BaselineDrawSkyPlane>, &JuliaWorld);
  frame("sky_rows", Frames<DrawSkyRows>, &JuliaWorld);
  comparisons.push_back({"sky_baseline", "sky", [] {
                           return FramePairing<BaselineDrawSkyPlane, DrawSkyPlane>(&JuliaWorld);
                         }});
  comparisons.push_back({"sky_baseline", "sky_rows", [] {
                           return FramePairing<BaselineDrawSkyPlane, DrawSkyRows>(&JuliaWorld);
                         }});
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
  NotingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::vector<const Comparison*> shown;
  std::vector<Pairing> pairings;
  for (const Comparison& c : comparisons)
    if (reporter.Ran.count(c.Baseline) != 0 && reporter.Ran.count(c.Production) != 0) {
      shown.push_back(&c);
      pairings.push_back(c.Make());
    }
  std::printf(
      "\nProduction against the plain baseline, timed in turns (the median of pairs of batches;"
      "\nthe pairs' quartiles; each side's step, the median over the pairs):\n");
  std::fflush(stdout);
  const std::vector<PairedRatio> figures = TimeInTurns(pairings);
  for (size_t i = 0; i < shown.size(); ++i) {
    const PairedRatio& r = figures[i];
    if (shown[i]->Cost) {
      std::printf("%-28s %8.1f us, %s %8.1f us: costs %.2fx (%.2f-%.2f, %d pairs of %d)\n",
                  shown[i]->Production.c_str(), r.ProductionUs, shown[i]->Baseline.c_str(),
                  r.BaselineUs, 1 / r.Ratio, 1 / r.High, 1 / r.Low, r.Pairs, r.Steps);
      continue;
    }
    std::printf("%-28s %8.1f us, baseline %8.1f us: %.2fx faster (%.2f-%.2f, %d pairs of %d)\n",
                shown[i]->Production.c_str(), r.ProductionUs, r.BaselineUs, r.Ratio, r.Low, r.High,
                r.Pairs, r.Steps);
  }
  benchmark::Shutdown();
  std::string cleanup = std::string("rm -rf ") + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
