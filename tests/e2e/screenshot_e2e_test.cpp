// F12 in flight, as a user would: the screenshot shows what the engine
// draws for the camera the user holds still, under the clock set with
// --clock, enlarged to 1600x1200 exactly or raw at 320x200.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/pc/default_palette.h"
#include "png_reader.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/voxel_caster.h"
#include "test_support.h"
#include "vga/palette_fades.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

// Rows 0..83 (the sky) and 100..198 (the landscape) as the engine draws
// them from the flight's start camera on a machine whose clock says `time`,
// and the landscape palette as the window shows it.
struct Expected {
  std::vector<uint8_t> Sky;
  std::vector<uint8_t> Landscape;
  DacPalette Palette;
};

Expected EngineView(HeightMapGenerator generate, TimeOfDay time) {
  TempDirectory dir;
  UseTestBuffers();
  HostScript script;
  script.Time = time;
  ScriptedBegin(script);
  ScopedWorkingDirectory in(dir.Path());
  generate();
  BuildColourMap();
  BuildCloudTexture();
  BuildProjectionTable();
  LoadLandscapePalette();
  Camera = {128, 128, 512, 0, 0, 0};
  BuildRayTable();
  CastVoxelColumns();
  DrawSkyPlane();
  return {{VgaScreen, VgaScreen + 84 * 320},
          {VgaScreen + 100 * 320, VgaScreen + 199 * 320},
          ScriptedCurrentLog().Palette};
}

// The 320x200 picture of an enlarged screenshot, if each of its 5 x 6
// blocks is one colour.
bool ShrinkExactly(const ReadBack& big, std::vector<uint8_t>& small) {
  small.assign(320 * 200, 0);
  for (size_t y = 0; y < 1200; ++y)
    for (size_t x = 0; x < 1600; ++x) {
      const uint8_t pixel = big.Pixels[y * 1600 + x];
      if (x % 5 == 0 && y % 6 == 0)
        small[(y / 6) * 320 + x / 5] = pixel;
      else if (pixel != small[(y / 6) * 320 + x / 5])
        return false;
    }
  return true;
}

struct Case {
  const char* Program;
  HeightMapGenerator Generate;
  std::string Clock;
  TimeOfDay Time;
  bool Raw;  // --screenshot=raw, into a --directory
};

void FlyHoldStillAndScreenshot(const Case& c) {
  const Expected expected = EngineView(c.Generate, c.Time);
  TempDirectory dir, files;
  std::vector<std::string> argv{c.Program, "--clock=" + c.Clock};
  if (c.Raw) {
    argv.push_back("--screenshot=raw");
    argv.push_back("--directory=" + files.Path());
  }
  ChildProcess child(argv, dir.Path());
  const std::vector<WindowId> windows = WaitForShownWindows(child.Pid(), WindowLimit);
  ASSERT_EQ(windows.size(), 1u);
  // "a" on the wait screen waits in the key buffer and switches the
  // autopilot off in the flight's second frame, before the camera moved.
  std::this_thread::sleep_for(OnWaitScreen);
  ASSERT_TRUE(TypeKeys(windows[0], {"a"}));
  std::this_thread::sleep_for(InFlight - OnWaitScreen);
  ASSERT_TRUE(TypeKeys(windows[0], {"F12"}));
  std::this_thread::sleep_for(300ms);
  const std::string name = std::string(c.Raw ? "mandelscape" : "juliascape") + "-0001.png";
  EXPECT_EQ(WindowTitle(windows[0]),
            std::string(c.Raw ? "mandelscape" : "juliascape") + ": saved " + name);
  ASSERT_TRUE(TypeKeys(windows[0], {"Escape"}));
  const ChildExit exit = child.Wait(RunLimit);
  EXPECT_EQ(exit.ExitCode, 0) << exit.Stderr;
  EXPECT_EQ(exit.StdoutLines.size(), 7u);
  const std::string path = c.Raw ? files.File(name.c_str()) : name;
  EXPECT_EQ(exit.Stderr,
            std::string(c.Raw ? "mandelscape" : "juliascape") + ": saved " + path + "\n");

  ReadBack png;
  ReadPng(ReadFileBytes((c.Raw ? files : dir).File(name.c_str())), png);
  ASSERT_TRUE(png.Ok) << name;
  EXPECT_EQ(png.ColourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_TRUE(png.HasAspect);
  std::vector<uint8_t> picture;
  if (c.Raw) {
    ASSERT_EQ(png.Width, 320u);
    ASSERT_EQ(png.Height, 200u);
    EXPECT_EQ(png.PerUnitX * 5, png.PerUnitY * 6) << "a pixel is 5 wide by 6 tall";
    picture = png.Pixels;
  } else {
    ASSERT_EQ(png.Width, 1600u);
    ASSERT_EQ(png.Height, 1200u);
    EXPECT_EQ(png.PerUnitX, png.PerUnitY) << "square pixels";
    ASSERT_TRUE(ShrinkExactly(png, picture)) << "not the picture in blocks of 5 x 6";
  }
  EXPECT_TRUE(std::equal(expected.Sky.begin(), expected.Sky.end(), picture.begin()))
      << "not the sky of a machine whose clock says " << c.Clock;
  EXPECT_TRUE(std::equal(expected.Landscape.begin(), expected.Landscape.end(),
                         picture.begin() + 100 * 320));
  ASSERT_EQ(png.Palette.size(), 256u);
  for (int i = 1; i < 256; ++i) {
    const DacLevels& e = expected.Palette[i];
    EXPECT_EQ(png.Palette[i].red, DacLevelTo8Bit(e.Red)) << i;
    EXPECT_EQ(png.Palette[i].green, DacLevelTo8Bit(e.Green)) << i;
    EXPECT_EQ(png.Palette[i].blue, DacLevelTo8Bit(e.Blue)) << i;
  }
}

TEST(Screenshot, F12ShowsTheEnginesViewUnderTheClockSet) {
  SKIP_WITHOUT_DISPLAY();
  const Case cases[] = {
      {JuliascapePath, GenerateJuliaMap, "01:02:03.04", {1, 2, 3, 4}, false},
      {MandelscapePath, GenerateMandelbrotMap, "22:33:44.55", {22, 33, 44, 55}, true},
  };
  // The clock matters: the two skies differ.
  EXPECT_NE(EngineView(GenerateJuliaMap, cases[0].Time).Sky,
            EngineView(GenerateJuliaMap, cases[1].Time).Sky);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program);
    FlyHoldStillAndScreenshot(c);
  }
}

// A screenshot that cannot be saved (mandelscape, which writes no other
// file, on a read-only file system): the title and one line on standard
// error say why, and the flight goes on to its end.
TEST(Screenshot, AFailureSaysWhyAndTheFlightGoesOn) {
  SKIP_WITHOUT_DISPLAY();
  ScopedSmallFileSystem disk(64 * 1024, true);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root)";
  TempDirectory dir;
  ChildProcess child({MandelscapePath, "--directory=" + disk.Path()}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"F12"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(WindowTitle(window),
            "mandelscape: cannot save mandelscape-0001.png: Read-only file system");
  const std::vector<uint32_t> flying = CaptureWindow(window);
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(CaptureWindow(window), flying) << "the flight does not go on";
  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
  ExpectCreditsAndSuccess(
      EndOfRun(child, child.Started()),
      "mandelscape: cannot save " + disk.Path() + "/mandelscape-0001.png: Read-only file system\n");
  EXPECT_EQ(ListDirectory(disk.Path()), std::vector<std::string>{});
}

}  // namespace
