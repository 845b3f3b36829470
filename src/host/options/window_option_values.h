// The options of the programs in a window and their values, shared by the
// command line and the settings file, whose lines are the long options'
// names and values: which options there are, which of them are the
// machine's settings, each value's check with the words of its refusal,
// and a setting's value written back. Nothing here sees SDL.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/options/window_key_script.h"
#include "host/options/window_settings.h"
#include "host/picture/screenshot.h"
#include "host/recorder/video_recorder.h"
#include "platform.h"

namespace window_host {

struct MachineOptions {
  WindowSettings Window;
  ScreenshotSize Screenshots = ScreenshotSize::Enlarged;
  // What Shift+F12 records: an .mp4 to share, or the lossless .mkv.
  VideoFormat Capture = VideoFormat::Sharing;
  // The .mp4's picture size, each side even.
  int RecordWidth = 1440, RecordHeight = 1080;
  // The time of day the machine reports; without it, the real one.
  std::optional<TimeOfDay> Clock;
  // Esc is typed after this many frames of the flight; 0: never.
  uint32_t Frames = 0;
  // Where the files are written, as given; empty: the current directory.
  std::string Directory;
  // The recording's file, as given; empty: none.
  std::string Record;
  // Where it is made: the name made absolute when --directory will move the
  // program from the directory it is relative to, else as given.
  std::string RecordPath;
  // No window and no pacing: the run goes as fast as it can.
  bool Headless = false;
  // Keys the machine types at given frames of the flight.
  KeyScript Keys;
};

// getopt_long's codes for the long options, above every character so that
// none is taken for a short option.
enum OptionCode : int {
  HelpOption = 256,
  VersionOption,
  FullscreenOption,
  NoFullscreenOption,
  WindowOption,
  ScalingOption,
  AspectOption,
  PresentOption,
  MonitorOption,
  BorderOption,
  ClockOption,
  FramesOption,
  DirectoryOption,
  ScreenshotOption,
  CaptureOption,
  RecordSizeOption,
  RecordOption,
  HeadlessOption,
  KeysOption,
  SettingsOption,
  NoSettingsOption,
  PrintSettingsOption,
};

enum class OptionKind {
  Setting,  // the machine's: on the command line, and in the settings file
  Run,      // changes one run rather than the machine: the command line only
  Command,  // the command line's own (--help, the settings file's choice)
};

struct OptionEntry {
  const char* Name;  // the long option's, without "--"
  OptionCode Code;
  bool TakesValue;
  OptionKind Kind;
};

// Every option, in the order --help tells them and --print-settings
// writes the settings.
std::span<const OptionEntry> AllOptions();

// The option of that exact name; null when there is none.
const OptionEntry* FindOption(std::string_view name);

// Reads an option's value into options: empty, or why it will not do, in
// the words a refusal gives ("expected sharp, integer or nearest"). The
// fullscreen setting's value is yes or no (true or false, on or off, 1 or
// 0), as the settings file gives it.
std::string ReadOptionValue(OptionCode code, const std::string& value, MachineOptions& options);

// A setting's value as ReadOptionValue reads it back: "yes", "960x720",
// "sharp", the directory as it is held.
std::string SettingValue(OptionCode code, const MachineOptions& options);

}  // namespace window_host
