// The pages' icons, made from each program's own picture: the first view
// of its flight, drawn by the engine on the headless host, cut to a square
// of the 4:3 picture and scaled with the window's sharp scaling.
//
//   scape_web_icons DIRECTORY
//
// writes PROGRAM-192.png and PROGRAM-512.png there for both programs.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/common/beam_palette.h"
#include "host/common/picture_scaling.h"
#include "host/headless/headless_host.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/title_strip.h"
#include "render/voxel_caster.h"
#include "test_buffers.h"
#include "vga/palette_fades.h"
#include "vga/platform.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

constexpr int IconSizes[] = {192, 512};
// The title strip's wave a second into the flight, rather than at rest.
constexpr int TitleFrames = 70;

// The picture at the start of the flight, as colour words.
std::vector<uint32_t> FirstView(HeightMapGenerator generate) {
  HeadlessBegin(HeadlessScript{});
  generate();
  TextColour = 234;
  OutlineColour = 230;
  BuildTitleStrip();
  BuildColourMap();
  BuildCloudTexture();
  LoadLandscapePalette();
  BuildProjectionTable();
  Camera = CameraState{128, 128, 512, 0, 0, 0};
  BuildRayTable();
  CastVoxelColumns();
  DrawSkyPlane();
  for (int i = 0; i < TitleFrames; ++i) DrawTitleStrip();
  const DacPalette& palette = HeadlessCurrentLog().Palette;
  std::vector<uint32_t> words(ScreenPixels);
  for (int i = 0; i < ScreenPixels; ++i) words[i] = ColourWord(palette[VgaScreen[i]]);
  return words;
}

// The middle square of the picture shown at 4:3 and size tall, as
// R, G, B bytes.
std::vector<uint8_t> SquareIcon(const std::vector<uint32_t>& picture, int size) {
  const int width = (size * 4 + 2) / 3;
  SharpScaler scaler = PlanSharpScaler(LayOutPicture(width, size));
  std::vector<uint32_t> row_border(ScreenHeight, 0);
  std::vector<uint32_t> shown(static_cast<size_t>(width) * static_cast<size_t>(size));
  DrawScaledOutput(scaler, picture.data(), 0, 0, row_border.data(), shown.data(),
                   static_cast<size_t>(width), width, size);
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 3);
  const int left = (width - size) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = left; x < left + size; ++x) {
      const uint32_t w =
          shown[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      rgb.insert(rgb.end(), {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                             static_cast<uint8_t>(w)});
    }
  return rgb;
}

bool WriteRgbPng(const std::string& name, int size, const std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, name.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scape_web_icons DIRECTORY\n");
    return 2;
  }
  // The Julia generator writes its dump file into the current directory:
  // the icons' own, and it goes again.
  if (chdir(argv[1]) != 0) {
    std::fprintf(stderr, "scape_web_icons: no directory %s\n", argv[1]);
    return 1;
  }
  UseTestBuffers();
  FetchFontGlyphs();
  struct Program {
    const char* Name;
    HeightMapGenerator Generate;
  };
  for (const Program& p :
       {Program{"juliascape", GenerateJuliaMap}, Program{"mandelscape", GenerateMandelbrotMap}}) {
    const std::vector<uint32_t> picture = FirstView(p.Generate);
    for (const int size : IconSizes) {
      const std::string name = std::string(p.Name) + "-" + std::to_string(size) + ".png";
      if (!WriteRgbPng(name, size, SquareIcon(picture, size))) {
        std::fprintf(stderr, "scape_web_icons: cannot write %s\n", name.c_str());
        return 1;
      }
    }
  }
  std::remove("julia.8rw");
  return 0;
}
