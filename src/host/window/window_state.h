// The window host's mutable state: one of it, which the window's files
// share through State(). The setup is made from the command line before
// the run and read after; the rest changes as the run goes. It is in
// static storage, so every part of it starts zero or at its default.
#pragma once

#include <optional>

#include "host/options/window_key_script.h"
#include "host/options/window_settings.h"
#include "host/pc/beam_palette.h"
#include "host/pc/default_palette.h"
#include "host/pc/frame_limit.h"
#include "host/picture/screenshot.h"
#include "host/recorder/video_recorder.h"
#include "platform.h"

namespace window_host {

struct WindowState {
  // ---- The setup (window_setup.cpp) ----
  WindowSettings Settings;                                // how the machine shows the run
  ScreenshotSize Screenshots = ScreenshotSize::Enlarged;  // what F12 saves
  VideoFormat Capture = VideoFormat::Sharing;             // what Shift+F12 records
  int RecordWidth = 1440, RecordHeight = 1080;            // the .mp4's size
  std::optional<TimeOfDay> ClockSetting;                  // the time of day reported, if set
  FrameLimit FlightFrames;                                // Esc typed after so many frames
  KeyScript ScriptedKeys;                                 // keys typed at given frames
  // --headless: SDL's video is never started, and the retraces do not wait.
  bool Headless = false;

  // ---- The run ----
  bool HostClosed = false;        // the user closed the window: the run is to end now
  bool RepaintWanted = false;     // the window system lost or rescaled what it showed
  bool ScreenshotWanted = false;  // F12 was pressed: save what the next present shows
  DacPalette Palette{};           // as it is now, for screenshots
  BeamPalette Beam;               // the refresh being scanned: where each write fell
};

WindowState& State();

}  // namespace window_host
