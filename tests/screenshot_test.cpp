// Screenshots: the PNG as libpng reads it back, and the numbered names.
#include "host/picture/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform.h"
#include "png_reader.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct TemporaryDirectory {
  fs::path Path;
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "scape-shot-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { fs::remove_all(Path); }
};

DacPalette Distinct() {
  DacPalette p{};
  for (int i = 0; i < 256; ++i)
    p[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
                                 static_cast<uint8_t>(63 - i / 4)};
  return p;
}

// A picture whose neighbouring pixels all differ, across and down.
std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> screen(ScreenPixels);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 31 + i / 320);
  return screen;
}

// The pattern in the distinct palette, encoded at the size and read back
// with its palette checked.
ReadBack EncodedAndReadBack(ScreenshotSize size) {
  const DacPalette palette = Distinct();
  ReadBack r;
  ReadPng(EncodeScreenPng(Pattern().data(), palette, size), r);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.BitDepth, 8);
  EXPECT_EQ(r.ColourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(r.Palette.size(), 256u);
  for (size_t i = 0; i < r.Palette.size(); ++i) {
    EXPECT_EQ(r.Palette[i].red, DacLevelTo8Bit(palette[i].Red)) << i;
    EXPECT_EQ(r.Palette[i].green, DacLevelTo8Bit(palette[i].Green)) << i;
    EXPECT_EQ(r.Palette[i].blue, DacLevelTo8Bit(palette[i].Blue)) << i;
  }
  return r;
}

TEST(Screenshot, ReadsBackAsTheIndexedPictureWithItsPaletteAndAspect) {
  const ReadBack r = EncodedAndReadBack(ScreenshotSize::Raw);
  EXPECT_EQ(r.Width, 320u);
  EXPECT_EQ(r.Height, 200u);
  EXPECT_EQ(r.Pixels, Pattern());
  // A pixel 1.2 times as tall as it is wide: a unit holds 1.2 times as many
  // pixels across as down. The unit itself is unknown.
  ASSERT_TRUE(r.HasAspect);
  EXPECT_EQ(r.PerUnitX * 5, r.PerUnitY * 6);
  EXPECT_EQ(r.Unit, PNG_RESOLUTION_UNKNOWN);
}

// The enlarged picture is the raw one with every pixel made exactly 5 wide
// and 6 tall: each 5 x 6 block one pixel of it, nothing blended, nothing
// shifted, so that it shows 4:3 with square pixels.
TEST(Screenshot, TheEnlargedPictureIsTheRawOneInBlocksOfFiveBySix) {
  const std::vector<uint8_t> screen = Pattern();
  const ReadBack big = EncodedAndReadBack(ScreenshotSize::Enlarged);
  EXPECT_EQ(big.Width, 1600u);
  EXPECT_EQ(big.Height, 1200u);
  ASSERT_EQ(big.Pixels.size(), 1600u * 1200u);
  size_t wrong = 0;
  for (size_t y = 0; y < 1200; ++y)
    for (size_t x = 0; x < 1600; ++x)
      if (big.Pixels[y * 1600 + x] != screen[(y / 6) * 320 + x / 5]) ++wrong;
  EXPECT_EQ(wrong, 0u);
  ASSERT_TRUE(big.HasAspect);
  EXPECT_EQ(big.PerUnitX, big.PerUnitY) << "the enlarged file's pixels are square";
}

// Taken names are skipped, a dangling link among them (it is never
// followed), nothing existing changes, and no temporary file is left.
TEST(Screenshot, TakesTheFirstFreeNumberAndNeverReplaces) {
  TemporaryDirectory dir;
  const std::string stem = (dir.Path / "juliascape").string();
  std::ofstream(NumberedName(stem, 1)) << "mine";
  fs::create_symlink(dir.Path / "elsewhere.png", NumberedName(stem, 2));
  std::ofstream(NumberedName(stem, 4)) << "also mine";
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};

  const SaveResult first = SaveUnderFirstFreeName(stem, bytes);
  const SaveResult second = SaveUnderFirstFreeName(stem, bytes);
  EXPECT_EQ(first.Error, 0);
  EXPECT_EQ(first.Name, (dir.Path / "juliascape-0003.png").string());
  EXPECT_EQ(second.Error, 0);
  EXPECT_EQ(second.Name, (dir.Path / "juliascape-0005.png").string());
  EXPECT_EQ(FileBytes(first.Name), bytes);
  EXPECT_EQ(FileBytes(second.Name), bytes);

  const std::vector<uint8_t> mine{'m', 'i', 'n', 'e'};
  EXPECT_EQ(FileBytes(NumberedName(stem, 1)), mine);
  EXPECT_FALSE(fs::exists(dir.Path / "elsewhere.png"));
  EXPECT_EQ(Listing(dir.Path), (std::set<std::string>{"juliascape-0001.png", "juliascape-0002.png",
                                                      "juliascape-0003.png", "juliascape-0004.png",
                                                      "juliascape-0005.png"}));
}

// A directory that cannot be written to, and a write that stops short (the
// disk full): reported with the name the file was to have, and no file of
// the attempt, whole or partial, is left.
TEST(Screenshot, AFailureLeavesNoFile) {
  TemporaryDirectory dir;
  const std::string stem = (dir.Path / "mandelscape").string();
  std::ofstream(NumberedName(stem, 1)) << "kept";
  const std::vector<uint8_t> bytes(100000, 7);

  const SaveResult missing =
      SaveUnderFirstFreeName((dir.Path / "gone" / "mandelscape").string(), bytes);
  EXPECT_EQ(missing.Error, ENOENT);
  EXPECT_EQ(missing.Name, (dir.Path / "gone" / "mandelscape-0001.png").string());

  // Files may grow to 4096 bytes only; the write past that fails (EFBIG)
  // instead of raising SIGXFSZ.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const SaveResult full = SaveUnderFirstFreeName(stem, bytes);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(full.Error, EFBIG);
  EXPECT_EQ(full.Name, (dir.Path / "mandelscape-0002.png").string());
  EXPECT_EQ(Listing(dir.Path), std::set<std::string>{"mandelscape-0001.png"});
  const std::vector<uint8_t> kept{'k', 'e', 'p', 't'};
  EXPECT_EQ(FileBytes(NumberedName(stem, 1)), kept);
}

}  // namespace
