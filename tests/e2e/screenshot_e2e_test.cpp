// F12 in flight, as a user would: the screenshot shows what the engine
// draws for the camera the user holds still.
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
#include "host/common/default_palette.h"
#include "png_reader.h"
#include "render/ray_table.h"
#include "render/voxel_caster.h"
#include "test_support.h"
#include "vga/palette_fades.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

namespace {

// Rows 100..198 as the engine casts them from the flight's start camera,
// and the landscape palette as the window shows it.
struct Expected {
  std::vector<uint8_t> Landscape;
  DacPalette Palette;
};

Expected EngineView(HeightMapGenerator generate) {
  TempDirectory dir;
  UseTestBuffers();
  HeadlessBegin({});
  ScopedWorkingDirectory in(dir.Path());
  generate();
  BuildColourMap();
  BuildProjectionTable();
  LoadLandscapePalette();
  Camera = {128, 128, 512, 0, 0, 0};
  BuildRayTable();
  CastVoxelColumns();
  return {{VgaScreen + 100 * 320, VgaScreen + 199 * 320}, HeadlessCurrentLog().Palette};
}

TEST(Screenshot, F12InFlightShowsTheEnginesViewOfTheHeldCamera) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* Program;
    const char* Name;
    HeightMapGenerator Generate;
  };
  for (const Case& c : {Case{JuliascapePath, "juliascape-0001.png", GenerateJuliaMap},
                        Case{MandelscapePath, "mandelscape-0001.png", GenerateMandelbrotMap}}) {
    const Expected expected = EngineView(c.Generate);
    TempDirectory dir;
    ChildProcess child({c.Program}, dir.Path());
    const std::vector<WindowId> windows = WaitForShownWindows(child.Pid(), WindowLimit);
    ASSERT_EQ(windows.size(), 1u);
    // "a" on the wait screen waits in the key buffer and switches the
    // autopilot off in the flight's second frame, before the camera moved.
    std::this_thread::sleep_for(OnWaitScreen);
    ASSERT_TRUE(TypeKeys(windows[0], {"a"}));
    std::this_thread::sleep_for(InFlight - OnWaitScreen);
    ASSERT_TRUE(TypeKeys(windows[0], {"F12"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(TypeKeys(windows[0], {"Escape"}));
    const ChildExit exit = child.Wait(RunLimit);
    EXPECT_EQ(exit.ExitCode, 0) << exit.Stderr;
    EXPECT_EQ(exit.StdoutLines.size(), 7u);

    ReadBack png;
    ReadPng(ReadFileBytes(dir.File(c.Name)), png);
    ASSERT_TRUE(png.Ok) << c.Name << " in " << dir.Path();
    EXPECT_EQ(png.Width, 320u);
    EXPECT_EQ(png.Height, 200u);
    EXPECT_EQ(png.ColourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(png.HasAspect);
    EXPECT_EQ(png.PerUnitX * 5, png.PerUnitY * 6) << "a pixel is 5 wide by 6 tall";
    const std::vector<uint8_t> landscape(png.Pixels.begin() + 100 * 320,
                                         png.Pixels.begin() + 199 * 320);
    EXPECT_EQ(landscape, expected.Landscape) << c.Program;
    ASSERT_EQ(png.Palette.size(), 256u);
    for (int i = 1; i < 256; ++i) {
      const DacLevels& e = expected.Palette[i];
      EXPECT_EQ(png.Palette[i].red, DacLevelTo8Bit(e.Red)) << i;
      EXPECT_EQ(png.Palette[i].green, DacLevelTo8Bit(e.Green)) << i;
      EXPECT_EQ(png.Palette[i].blue, DacLevelTo8Bit(e.Blue)) << i;
    }
  }
}

}  // namespace
