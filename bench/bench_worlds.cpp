#include "bench_worlds.h"

#include <cstring>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/scripted/scripted_host.h"
#include "platform.h"
#include "render/title_strip.h"
#include "test_buffers.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

World JuliaWorld, MandelbrotWorld;

namespace {

void BuildWorld(HeightMapGenerator generate, World& world) {
  ScriptedBegin({});
  generate();
  BuildColourMap();
  std::memcpy(world.Heights, HeightMap, MapBytes);
  std::memcpy(world.Colours, ColourMap, MapBytes);
}

}  // namespace

void SetUpWorlds() {
  UseTestBuffers();
  FetchFontGlyphs();
  BuildWorld(GenerateJuliaMap, JuliaWorld);
  BuildWorld(GenerateMandelbrotMap, MandelbrotWorld);
  TextColour = 234;
  OutlineColour = 230;
  BuildTitleStrip();
  BuildCloudTexture();
  BuildProjectionTable();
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
