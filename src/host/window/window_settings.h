// How the machine shows the run: the window's settings. The defaults are
// the window as it has always been; the command line may change them
// before the run starts, and nothing changes them after.
#pragma once

namespace window_host {

enum class Scaling {
  Sharp,    // whole-factor enlargement filtered down to the 4:3 rectangle
  Integer,  // the largest whole multiple that fits, border around it
  Nearest,  // each output pixel the nearest source pixel
};

enum class PixelAspect {
  FourThree,  // the picture 4:3, each pixel 1.2 times as tall as wide
  Square,     // the picture 8:5, square pixels
};

enum class Presenting {
  Retrace,  // a picture at each 70.086 Hz retrace, no vsync
  Vsync,    // the newest finished picture at the monitor's refresh
};

struct WindowSettings {
  bool Fullscreen = false;
  int Width = 960;  // the window's size before any fullscreen
  int Height = 720;
  Scaling Scale = Scaling::Sharp;
  PixelAspect Aspect = PixelAspect::FourThree;
  Presenting Present = Presenting::Retrace;
};

// Read by the window's files; set only before the window opens.
extern WindowSettings Settings;

}  // namespace window_host
