// The frame timed the same way natively and in WebAssembly, so that the
// browser's cost can be set against the native one in one run
// (scripts/measure_web_frame.sh builds nothing; it runs this program from
// build/bench and, under Node, from build-web). It prints one line a
// measurement: its name and the median of its batches in microseconds.
//
// The world and the flight path are those of scape_bench: the real maps of
// both programs, a camera that turns and moves every frame.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/headless/headless_host.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/title_strip.h"
#include "render/voxel_caster.h"
#include "test_buffers.h"
#include "vga/platform.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

struct World {
  uint8_t Heights[MapBytes], Colours[MapBytes];
};
World JuliaWorld, MandelbrotWorld;

void BuildWorld(HeightMapGenerator generate, World& world) {
  HeadlessBegin({});
  generate();
  BuildColourMap();
  std::memcpy(world.Heights, HeightMap, MapBytes);
  std::memcpy(world.Colours, ColourMap, MapBytes);
}

void Use(const World& world) {
  std::memcpy(HeightMap, world.Heights, MapBytes);
  std::memcpy(ColourMap, world.Colours, MapBytes);
  Camera = {128, 128, 512, 0, 0, 0};
}

void MoveCamera() {
  Camera.X = static_cast<uint16_t>(Camera.X + 3);
  Camera.Y = static_cast<uint16_t>(Camera.Y - 1);
  Camera.Heading = static_cast<uint16_t>(Camera.Heading + 11);
}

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
  char dir[] = "/tmp/scape-frame-timing-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  UseTestBuffers();
  FetchFontGlyphs();
  BuildWorld(GenerateJuliaMap, JuliaWorld);
  BuildWorld(GenerateMandelbrotMap, MandelbrotWorld);
  TextColour = 234;
  OutlineColour = 230;
  BuildTitleStrip();
  BuildCloudTexture();
  BuildProjectionTable();
  std::remove("julia.8rw");
  if (chdir("/") != 0 || rmdir(dir) != 0) return 1;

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
