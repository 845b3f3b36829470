// juliascape with its window set up by six words instead of the command
// line, for the tests of the window's ways of drawing:
//   scape_settings_run SCALE ASPECT PRESENT FULLSCREEN WIDTH HEIGHT
// SCALE sharp|integer|nearest, ASPECT 4:3|square, PRESENT retrace|vsync,
// FULLSCREEN 0|1. Anything else runs it as it is.
#include <cstdlib>
#include <string>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "host/window/window_state.h"

int main(int argc, char** argv) {
  using namespace window_host;
  WindowSettings& settings = State().Settings;
  if (argc == 7) {
    const std::string scale = argv[1], aspect = argv[2], present = argv[3];
    settings.Scale = scale == "integer"   ? Scaling::Integer
                     : scale == "nearest" ? Scaling::Nearest
                                          : Scaling::Sharp;
    settings.Aspect = aspect == "square" ? PixelAspect::Square : PixelAspect::FourThree;
    settings.Present = present == "vsync" ? Presenting::Vsync : Presenting::Retrace;
    settings.Fullscreen = std::string(argv[4]) == "1";
    settings.Width = std::atoi(argv[5]);
    settings.Height = std::atoi(argv[6]);
  }
  RunProgram(GenerateJuliaMap);
}
