// How the machine shows the run: the window's settings (kept in the
// window's state, window_state.h). The defaults are the window as it has
// always been; the command line may change them before the run starts,
// and nothing changes them after.
#pragma once

#include <optional>

#include "host/monitor/monitor_look.h"
#include "host/picture/picture_scaling.h"

namespace window_host {

// How the picture is scaled and shaped (picture_scaling.h), and how the
// monitor shows it (monitor_look.h).
using ::MonitorLook;
using ::PixelAspect;
using ::Scaling;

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
  MonitorLook Monitor = MonitorLook::Sharp;
  // The overscan border around the picture; none given: the monitor's
  // look shows it, the sharp picture does not (ShowsBorder).
  std::optional<bool> Border{};
};

// Whether the overscan border is drawn around the picture.
constexpr bool ShowsBorder(const WindowSettings& settings) {
  return settings.Border.value_or(settings.Monitor == MonitorLook::Crt);
}

}  // namespace window_host
