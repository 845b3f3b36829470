// juliascape with its window set up by six words instead of the command
// line, for the tests of the window's ways of drawing:
//   scape_settings_run SCALE ASPECT PRESENT FULLSCREEN WIDTH HEIGHT
// SCALE sharp|integer|nearest, ASPECT 4:3|square, PRESENT retrace|vsync,
// FULLSCREEN 0|1. Anything else runs it as it is.
#include <cstdlib>
#include <string>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "host/window/window_settings.h"

int main(int argc, char** argv) {
  using namespace window_host;
  if (argc == 7) {
    const std::string scale = argv[1], aspect = argv[2], present = argv[3];
    Settings.Scale = scale == "integer"   ? Scaling::Integer
                     : scale == "nearest" ? Scaling::Nearest
                                          : Scaling::Sharp;
    Settings.Aspect = aspect == "square" ? PixelAspect::Square : PixelAspect::FourThree;
    Settings.Present = present == "vsync" ? Presenting::Vsync : Presenting::Retrace;
    Settings.Fullscreen = std::string(argv[4]) == "1";
    Settings.Width = std::atoi(argv[5]);
    Settings.Height = std::atoi(argv[6]);
  }
  RunProgram(GenerateJuliaMap);
}
