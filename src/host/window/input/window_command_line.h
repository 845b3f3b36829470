// The command line of the programs in a window: the machine's settings for
// one run, read with glibc's getopt_long the GNU way ("--name=value" or
// "--name value", any unambiguous abbreviation of a name, the last of a
// repeated option counting). Nothing here sees SDL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/picture/screenshot.h"
#include "host/recorder/video_recorder.h"
#include "host/window/input/window_key_script.h"
#include "host/window/input/window_settings.h"
#include "platform.h"

namespace window_host {

struct MachineOptions {
  WindowSettings Window;
  ScreenshotSize Screenshots = ScreenshotSize::Enlarged;
  // What Shift+F12 records: an .mp4 to share, or the lossless .mkv.
  VideoFormat Capture = VideoFormat::Sharing;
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

enum class CommandLineAction {
  Run,      // with the options read
  Help,     // --help: the usage on standard output, exit code 0
  Version,  // --version: likewise
  Refuse,   // bad input, already reported: "Try ..." and exit code 2
};

struct CommandLine {
  CommandLineAction Action = CommandLineAction::Run;
  MachineOptions Options;
};

// Reads argv[1..argc-1]; program is the name messages begin with. Bad
// input is reported on standard error in one line that names the option
// and what is wrong with it (getopt_long's own words for an unknown,
// ambiguous or incomplete option), the user's text in it shown as ShownText
// shows it, and gives Refuse. --help (-h) and --version act at once,
// whatever follows them.
CommandLine ReadCommandLine(const std::string& program, int argc, char* const argv[]);

// The line for a value that will not do, as ReadCommandLine writes it:
// "juliascape: invalid argument '0x0' for '--window': <why>", the value
// and the why shown as ShownText shows them.
std::string InvalidArgumentLine(const std::string& program, const char* option,
                                const std::string& value, const std::string& why);

// "Try 'juliascape --help'.", the line after every refusal.
std::string TryHelpLine(const std::string& program);

std::string UsageText(const std::string& program);
std::string VersionText(const std::string& program);

}  // namespace window_host
