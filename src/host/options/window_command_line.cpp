#include "host/options/window_command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/options/window_settings_file.h"
#include "host/options/window_shown_text.h"

namespace window_host {
namespace {

// getopt_long's table, made from the options' own (window_option_values.h).
std::vector<option> LongOptions() {
  std::vector<option> options;
  for (const OptionEntry& entry : AllOptions())
    options.push_back(
        {entry.Name, entry.TakesValue ? required_argument : no_argument, nullptr, entry.Code});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

const char* OptionName(int code) {
  for (const OptionEntry& entry : AllOptions())
    if (entry.Code == code) return entry.Name;
  return "";
}

// --record's name is the user's path, from the directory the program was
// started in, as every tool's paths are: made absolute before --directory
// moves the program, and used so to the end (the .mp4's last pass reads its
// file back by it). False, with errno set, when the current directory
// cannot be found (it was removed: no file could be made in it either).
bool ReadRecordPath(MachineOptions& options) {
  options.RecordPath = options.Record;
  if (options.Record.empty() || options.Directory.empty() || options.Record.front() == '/')
    return true;
  const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
  if (!here) return false;
  options.RecordPath = std::string(here.get()) + "/" + options.Record;
  return true;
}

// Takes one option into options: a switch, or a value read. False, with
// the fault reported, when its value will not do.
bool TakeOption(const std::string& program, int code, const char* value, MachineOptions& options) {
  std::string why;
  switch (code) {
    case FullscreenOption: options.Window.Fullscreen = true; break;
    case NoFullscreenOption: options.Window.Fullscreen = false; break;
    case HeadlessOption: options.Headless = true; break;
    default: why = ReadOptionValue(static_cast<OptionCode>(code), value, options); break;
  }
  if (why.empty()) return true;
  const std::string option = std::string("--") + OptionName(code);
  std::fprintf(stderr, "%s\n", InvalidArgumentLine(program, option.c_str(), value, why).c_str());
  return false;
}

// One getopt_long step. Its own message for what it finds wrong (the
// user's text in its words) is taken from it and written as ShownText
// shows it: glibc's stderr is a variable a program may set (on Windows it
// is not, and mingw's getopt_long writes its own line).
int NextOption(int count, char* const args[], const option* options) {
#ifdef _WIN32
  // mingw's stderr cannot be set, and its getopt_long words its messages
  // with the program's path: they are written here, in glibc's words.
  opterr = 0;
  const int code = getopt_long(count, args, "h", options, nullptr);
  if (code == '?') {
    const std::string word = optind > 0 && optind <= count ? args[optind - 1] : "";
    std::string said;
    if (optopt > 255) {
      said = "option '--" + std::string(OptionName(optopt)) + "' requires an argument";
    } else if (optopt != 0) {
      said = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
    } else {
      said = "unrecognized option '" + word + "'";
    }
    std::fprintf(stderr, "%s: %s\n", args[0], ShownText(said).c_str());
  }
  return code;
#else
  char* words = nullptr;
  size_t size = 0;
  std::FILE* said = open_memstream(&words, &size);
  if (said == nullptr) return getopt_long(count, args, "h", options, nullptr);
  std::FILE* const errors = stderr;
  stderr = said;
  const int code = getopt_long(count, args, "h", options, nullptr);
  stderr = errors;
  std::fclose(said);
  // One message at the most, ending in its line break: every other line
  // break in it is the user's.
  std::string_view text(words, size);
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (size > 0) std::fprintf(stderr, "%s\n", ShownText(text).c_str());
  std::free(words);
  return code;
#endif
}

}  // namespace

CommandLine ReadCommandLine(const std::string& program, int argc, char* const argv[]) {
  // getopt_long words its messages with argv[0] and may reorder the
  // arguments, so it is given a copy that starts with the program's name.
  std::string name = program;
  std::vector<char*> args{name.data()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  const int count = static_cast<int>(args.size()) - 1;
  const std::vector<option> options = LongOptions();

  // The command line is read first, each value checked as it comes, so
  // that its faults are told before the file's, and for the file it names;
  // its options are then taken again over the file's settings.
  struct Given {
    int Code;
    const char* Value;
  };
  std::vector<Given> given;
  std::string settings = SettingsFilePath(program);
  bool settings_named = false, print = false;
  CommandLine line;
  MachineOptions checked;
  optind = 0;  // glibc: start afresh, as on a first call
  opterr = 1;  // getopt_long reports what it finds wrong itself
  for (;;) {
    const int code = NextOption(count, args.data(), options.data());
    if (code == -1) break;
    switch (code) {
      case 'h':
      case HelpOption: line.Action = CommandLineAction::Help; return line;
      case VersionOption: line.Action = CommandLineAction::Version; return line;
      case SettingsOption:
        if (*optarg == '\0') {
          std::fprintf(
              stderr, "%s\n",
              InvalidArgumentLine(program, "--settings", "", "expected a file name").c_str());
          line.Action = CommandLineAction::Refuse;
          return line;
        }
        settings = optarg;
        settings_named = true;
        break;
      case NoSettingsOption:
        settings.clear();
        settings_named = false;
        break;
      case PrintSettingsOption: print = true; break;
      case '?':  // reported by getopt_long
        line.Action = CommandLineAction::Refuse;
        return line;
      default:
        if (!TakeOption(program, code, optarg, checked)) {
          line.Action = CommandLineAction::Refuse;
          return line;
        }
        given.push_back({code, optarg});
        break;
    }
  }
  if (optind < count) {
    std::fprintf(stderr, "%s: extra operand '%s'\n", program.c_str(),
                 ShownText(args[optind]).c_str());
    line.Action = CommandLineAction::Refuse;
    return line;
  }

  MachineOptions& read = line.Options;
  if (!settings.empty()) {
    if (const std::string fault = ReadSettingsFile(settings, settings_named, read);
        !fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), fault.c_str());
      line.Action = CommandLineAction::Refuse;
      return line;
    }
  }
  for (const Given& option : given)
    if (!TakeOption(program, option.Code, option.Value, read)) {
      line.Action = CommandLineAction::Refuse;
      return line;
    }

  if (print) {
    // What changes a run is not a setting: the run's own checks are not made.
    if (const std::string fault = UnwritableSettings(read); !fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), fault.c_str());
      line.Action = CommandLineAction::Refuse;
    } else {
      line.Action = CommandLineAction::PrintSettings;
    }
  } else if (read.Headless && read.Frames == 0 && !KeyScriptEnds(read.Keys)) {
    // Without a window nobody could end the flight.
    std::fprintf(stderr, "%s: '--headless' needs '--frames=N', or Esc in '--keys', to end\n",
                 program.c_str());
    line.Action = CommandLineAction::Refuse;
  } else if (!ReadRecordPath(read)) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), ShownText(read.Record).c_str(),
                 std::strerror(errno));
    line.Action = CommandLineAction::Refuse;
  }
  return line;
}

std::string InvalidArgumentLine(const std::string& program, const char* option,
                                const std::string& value, const std::string& why) {
  return program + ": invalid argument '" + ShownText(value) + "' for '" + option +
         "': " + ShownText(why);
}

std::string TryHelpLine(const std::string& program) { return "Try '" + program + " --help'."; }

std::string UsageText(const std::string& program) {
  const WindowSettings window;
  return "Usage: " + program + R"( [OPTION]...
The flight over a fractal landscape, in a window. The options set up the
machine it runs on; the flight itself is the same with any of them.

The window:
      --fullscreen         start in fullscreen
      --no-fullscreen      start in a window (over the settings file's
                             fullscreen = yes)
      --window=WxH         the window's size (default )" +
         std::to_string(window.Width) + "x" + std::to_string(window.Height) + R"(); the picture
                             stays 4:3 inside it
      --scaling=MODE       sharp (default): crisp at any size;
                             integer: the largest whole multiple that fits,
                             with the border around it;
                             nearest: each pixel the nearest picture pixel
      --aspect=RATIO       4:3 (default), as a PC monitor showed it, or
                             square pixels
      --present=MODE       retrace (default): a picture at each 70.086 Hz
                             retrace; vsync: the newest picture at the
                             monitor's refresh, without tearing
      --monitor=LOOK       sharp (default): the exact square pixels; crt:
                             as a VGA monitor showed them, scanned lines,
                             the grille and the soft beam
      --border=yes|no      the overscan border around the picture, where
                             palette entry 0 shows (default yes with crt,
                             no with sharp)
The machine:
      --clock=HH:MM:SS.hh  the time of day the machine reports (it seeds
                             the clouds, so that a sky can be seen again)
      --frames=N           type Esc after the N-th frame of the flight
      --directory=DIR      write julia.8rw, screenshots and Shift+F12's
                             recordings in DIR (default: the current
                             directory)
      --screenshot=SIZE    what F12 saves: enlarged (default), 1600x1200;
                             raw, 320x200; monitor, what the window shows
                             (its size, the monitor's look, in true colour)
      --capture=FORMAT     what Shift+F12 records: mp4 (default), H.264 to
                             share; mkv, lossless
      --record-size=WxH    the .mp4's size (default 1440x1080, each side
                             even)
      --record=FILE        record the flight into FILE, a new file: .mkv
                             lossless, .mp4 H.264 at --record-size (with
                             --monitor=crt the monitor's look); one frame
                             a retrace, at 70.086 frames a second
      --headless           no window and no pacing: the run goes as fast as
                             it can (with --frames, or Esc in --keys, to end
                             it; --record to see it)
      --keys=SCRIPT        keys the machine types at frames of the flight:
                             KEY@FRAME,... such as a@200,1@900,esc@1500;
                             KEY a character, or esc, enter, space, tab,
                             backspace, comma, at, up, down, left, right,
                             home, end, pageup, pagedown, insert, delete,
                             f1..f10
The settings file: the options of the window and --directory,
--screenshot, --capture and --record-size as NAME = VALUE lines, such as scaling = integer,
read at every start; the command line wins over it.
      --settings=FILE      read the settings from FILE instead of
                             $XDG_CONFIG_HOME/)" +
         program + R"(/settings.conf
                             (by default ~/.config/)" +
         program + R"(/...)
      --no-settings        read no settings file
      --print-settings     print the settings in force in the file's form
                             and exit
  -h, --help               show this help and exit
      --version            show the version and exit

Keys: A autopilot, 1 2 3 landscape, sky, title strip, I timing colours,
arrows move and , . turn (autopilot off), Esc ends the flight; Pause pauses
until the next key; F11 or Alt+Enter fullscreen; F12 screenshot; Shift+F12
starts and stops a recording.
A game controller: stick or d-pad the arrows, shoulder buttons , and .,
A autopilot, X Y B 1 2 3, Start I, Back Esc.

Exit status: 0 after the flight, 1 if the --record file stopped before its
end, 2 for bad options, 255 after Ctrl+C or Ctrl+Break; the manual page
lists the others.
)";
}

std::string VersionText(const std::string& program) { return program + " " SCAPE_VERSION "\n"; }

}  // namespace window_host
