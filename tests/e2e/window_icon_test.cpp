// The window's icon: the program's own picture, the one installed as its
// 64 x 64 icon for the menu.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "png_reader.h"
#include "test_support.h"

namespace {

// The installed icon's pixels as the window manager is given them: opaque.
std::vector<uint32_t> InstalledIcon(const std::string& program) {
  ReadBack png;
  ReadPng(ReadFileBytes(std::string(IconDirectory) + "/" + program + "-64.png"), png);
  EXPECT_TRUE(png.Ok && png.Width == 64 && png.Height == 64 && png.ColourType == PNG_COLOR_TYPE_RGB)
      << program << "-64.png is not the 64 x 64 RGB icon";
  std::vector<uint32_t> argb;
  for (size_t i = 0; i + 2 < png.Pixels.size(); i += 3)
    argb.push_back(0xFF000000u | uint32_t{png.Pixels[i]} << 16 | uint32_t{png.Pixels[i + 1]} << 8 |
                   png.Pixels[i + 2]);
  return argb;
}

TEST(WindowIcon, IsTheProgramsPictureAsInstalledForTheMenu) {
  SKIP_WITHOUT_DISPLAY();
  std::vector<uint32_t> first;
  for (const char* program : {"juliascape", "mandelscape"}) {
    SCOPED_TRACE(program);
    TempDirectory dir;
    ChildProcess child({program == std::string("juliascape") ? JuliascapePath : MandelscapePath},
                       dir.Path());
    const std::vector<WindowId> windows = WaitForShownWindows(child.Pid(), WindowLimit);
    ASSERT_EQ(windows.size(), 1u);
    const std::vector<WindowIconImage> icons = WindowIcons(windows[0]);
    ASSERT_EQ(icons.size(), 1u) << "the window gives no icon";
    EXPECT_EQ(icons[0].Width, 64);
    EXPECT_EQ(icons[0].Height, 64);
    EXPECT_TRUE(icons[0].Argb == InstalledIcon(program)) << "the window's icon is not the menu's";
    // Sky, banner and land: a picture, not a flat colour.
    EXPECT_GT(std::set<uint32_t>(icons[0].Argb.begin(), icons[0].Argb.end()).size(), 200u);
    EXPECT_NE(icons[0].Argb, first) << "both programs have one icon";
    first = icons[0].Argb;

    ASSERT_TRUE(TypeKeys(windows[0], {"Escape"}));
    EXPECT_EQ(child.Wait(RunLimit).ExitCode, 0);
  }
}

}  // namespace
