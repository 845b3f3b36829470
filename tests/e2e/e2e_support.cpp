#include "e2e/e2e_support.h"

#include <cstdlib>
#include <filesystem>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "test_support.h"

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

TempDirectory::TempDirectory() : path_(MakeTempDirectory()) {}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

const std::vector<uint8_t>& JuliaMap() {
  static const std::vector<uint8_t> map = [] {
    TempDirectory dir;  // it writes julia.8rw, which is not wanted here
    UseTestBuffers();
    HeadlessBegin({});
    ScopedWorkingDirectory in(dir.Path());
    GenerateJuliaMap();
    return std::vector<uint8_t>(HeightMap, HeightMap + MapBytes);
  }();
  return map;
}
