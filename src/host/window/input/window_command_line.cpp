#include "host/window/input/window_command_line.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/window/input/window_shown_text.h"

namespace window_host {
namespace {

enum OptionCode : int {
  HelpOption = 256,  // above every character, so that none is taken for one
  VersionOption,
  FullscreenOption,
  WindowOption,
  ScalingOption,
  AspectOption,
  PresentOption,
  ClockOption,
  FramesOption,
  DirectoryOption,
  ScreenshotOption,
  CaptureOption,
  RecordOption,
  HeadlessOption,
  KeysOption,
};

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {"fullscreen", no_argument, nullptr, FullscreenOption},
    {"window", required_argument, nullptr, WindowOption},
    {"scaling", required_argument, nullptr, ScalingOption},
    {"aspect", required_argument, nullptr, AspectOption},
    {"present", required_argument, nullptr, PresentOption},
    {"clock", required_argument, nullptr, ClockOption},
    {"frames", required_argument, nullptr, FramesOption},
    {"directory", required_argument, nullptr, DirectoryOption},
    {"screenshot", required_argument, nullptr, ScreenshotOption},
    {"capture", required_argument, nullptr, CaptureOption},
    {"record", required_argument, nullptr, RecordOption},
    {"headless", no_argument, nullptr, HeadlessOption},
    {"keys", required_argument, nullptr, KeysOption},
    {nullptr, 0, nullptr, 0},
};

// The largest window side asked for; beyond it no display goes.
constexpr uint64_t LargestWindowSide = 16384;

// A whole number in decimal digits and nothing else: no sign, no space.
bool ReadNumber(std::string_view text, uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc{} && stop == end;
}

bool ReadWindowSize(std::string_view text, WindowSettings& window) {
  const size_t x = text.find('x');
  uint64_t width = 0, height = 0;
  if (x == std::string_view::npos || !ReadNumber(text.substr(0, x), width) ||
      !ReadNumber(text.substr(x + 1), height))
    return false;
  if (width < 1 || width > LargestWindowSide || height < 1 || height > LargestWindowSide)
    return false;
  window.Width = static_cast<int>(width);
  window.Height = static_cast<int>(height);
  return true;
}

// Two digits at text[at], at most last.
bool ReadTwoDigits(std::string_view text, size_t at, uint8_t last, uint8_t& value) {
  if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
      text[at + 1] > '9')
    return false;
  value = static_cast<uint8_t>((text[at] - '0') * 10 + (text[at + 1] - '0'));
  return value <= last;
}

// HH:MM:SS.hh, or HH:MM:SS for .00.
bool ReadClock(std::string_view text, TimeOfDay& time) {
  time = {};
  if (text.size() != 8 && text.size() != 11) return false;
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return false;
  return ReadTwoDigits(text, 0, 23, time.Hour) && ReadTwoDigits(text, 3, 59, time.Minute) &&
         ReadTwoDigits(text, 6, 59, time.Second) &&
         (text.size() == 8 || ReadTwoDigits(text, 9, 99, time.Hundredths));
}

template <typename Value>
struct Choice {
  std::string_view Name;
  Value Is;
};

constexpr Choice<Scaling> ScalingChoices[] = {
    {"sharp", Scaling::Sharp}, {"integer", Scaling::Integer}, {"nearest", Scaling::Nearest}};
constexpr Choice<PixelAspect> AspectChoices[] = {{"4:3", PixelAspect::FourThree},
                                                 {"square", PixelAspect::Square}};
constexpr Choice<Presenting> PresentChoices[] = {{"retrace", Presenting::Retrace},
                                                 {"vsync", Presenting::Vsync}};
constexpr Choice<ScreenshotSize> ScreenshotChoices[] = {{"enlarged", ScreenshotSize::Enlarged},
                                                        {"raw", ScreenshotSize::Raw}};
constexpr Choice<VideoFormat> CaptureChoices[] = {{"mp4", VideoFormat::Sharing},
                                                  {"mkv", VideoFormat::Lossless}};

// "expected sharp, integer or nearest"
template <typename Value, size_t N>
std::string ExpectedChoices(const Choice<Value> (&choices)[N]) {
  std::string text = "expected ";
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += i + 1 == N ? " or " : ", ";
    text += choices[i].Name;
  }
  return text;
}

template <typename Value, size_t N>
bool ReadChoice(std::string_view text, const Choice<Value> (&choices)[N], Value& value) {
  for (const Choice<Value>& choice : choices)
    if (text == choice.Name) {
      value = choice.Is;
      return true;
    }
  return false;
}

// Why the directory will not do, or nothing when it will.
std::string DirectoryFault(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return {};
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

// Takes one option's value; false, with the fault reported, when it will
// not do.
bool TakeValue(const std::string& program, int code, const char* value, MachineOptions& options) {
  const std::string_view text(value);
  std::string why;
  switch (code) {
    case WindowOption:
      if (!ReadWindowSize(text, options.Window))
        why = "expected WIDTHxHEIGHT, each from 1 to " + std::to_string(LargestWindowSide);
      break;
    case ScalingOption:
      if (!ReadChoice(text, ScalingChoices, options.Window.Scale))
        why = ExpectedChoices(ScalingChoices);
      break;
    case AspectOption:
      if (!ReadChoice(text, AspectChoices, options.Window.Aspect))
        why = ExpectedChoices(AspectChoices);
      break;
    case PresentOption:
      if (!ReadChoice(text, PresentChoices, options.Window.Present))
        why = ExpectedChoices(PresentChoices);
      break;
    case ScreenshotOption:
      if (!ReadChoice(text, ScreenshotChoices, options.Screenshots))
        why = ExpectedChoices(ScreenshotChoices);
      break;
    case CaptureOption:
      if (!ReadChoice(text, CaptureChoices, options.Capture)) why = ExpectedChoices(CaptureChoices);
      break;
    case ClockOption: {
      TimeOfDay time{};
      if (ReadClock(text, time))
        options.Clock = time;
      else
        why = "expected HH:MM:SS.hh, from 00:00:00.00 to 23:59:59.99";
      break;
    }
    case FramesOption: {
      uint64_t frames = 0;
      if (ReadNumber(text, frames) && frames >= 1 && frames <= UINT32_MAX)
        options.Frames = static_cast<uint32_t>(frames);
      else
        why = "expected a number of frames from 1 to " + std::to_string(UINT32_MAX);
      break;
    }
    case DirectoryOption:
      why = DirectoryFault(value);
      if (why.empty()) options.Directory = value;
      break;
    case RecordOption:
      if (text.empty())
        why = "expected a file name ending in .mkv or .mp4";
      else
        options.Record = value;
      break;
    case KeysOption: why = ReadKeyScript(text, options.Keys); break;
    default: break;
  }
  if (why.empty()) return true;
  const char* name = "";
  for (const option& o : LongOptions)
    if (o.val == code) name = o.name;
  std::fprintf(
      stderr, "%s\n",
      InvalidArgumentLine(program, (std::string("--") + name).c_str(), value, why).c_str());
  return false;
}

// One getopt_long step. Its own message for what it finds wrong (the
// user's text in its words) is taken from it and written as ShownText
// shows it: glibc's stderr is a variable a program may set.
int NextOption(int count, char* const args[]) {
  char* words = nullptr;
  size_t size = 0;
  std::FILE* said = open_memstream(&words, &size);
  if (said == nullptr) return getopt_long(count, args, "h", LongOptions, nullptr);
  std::FILE* const errors = stderr;
  stderr = said;
  const int code = getopt_long(count, args, "h", LongOptions, nullptr);
  stderr = errors;
  std::fclose(said);
  // One message at the most, ending in its line break: every other line
  // break in it is the user's.
  std::string_view text(words, size);
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (size > 0) std::fprintf(stderr, "%s\n", ShownText(text).c_str());
  std::free(words);
  return code;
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

  CommandLine line;
  optind = 0;  // glibc: start afresh, as on a first call
  opterr = 1;  // getopt_long reports what it finds wrong itself
  for (;;) {
    const int code = NextOption(count, args.data());
    if (code == -1) break;
    switch (code) {
      case 'h':
      case HelpOption: line.Action = CommandLineAction::Help; return line;
      case VersionOption: line.Action = CommandLineAction::Version; return line;
      case FullscreenOption: line.Options.Window.Fullscreen = true; break;
      case HeadlessOption: line.Options.Headless = true; break;
      case '?':  // reported by getopt_long
        line.Action = CommandLineAction::Refuse;
        return line;
      default:
        if (!TakeValue(program, code, optarg, line.Options)) {
          line.Action = CommandLineAction::Refuse;
          return line;
        }
        break;
    }
  }
  if (optind < count) {
    std::fprintf(stderr, "%s: extra operand '%s'\n", program.c_str(),
                 ShownText(args[optind]).c_str());
    line.Action = CommandLineAction::Refuse;
  } else if (line.Options.Headless && line.Options.Frames == 0 &&
             !KeyScriptEnds(line.Options.Keys)) {
    // Without a window nobody could end the flight.
    std::fprintf(stderr, "%s: '--headless' needs '--frames=N', or Esc in '--keys', to end\n",
                 program.c_str());
    line.Action = CommandLineAction::Refuse;
  } else if (!ReadRecordPath(line.Options)) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), ShownText(line.Options.Record).c_str(),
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
The machine:
      --clock=HH:MM:SS.hh  the time of day the machine reports (it seeds
                             the clouds, so that a sky can be seen again)
      --frames=N           type Esc after the N-th frame of the flight
      --directory=DIR      write julia.8rw, screenshots and Shift+F12's
                             recordings in DIR (default: the current
                             directory)
      --screenshot=SIZE    what F12 saves: enlarged (default), 1600x1200;
                             raw, 320x200
      --capture=FORMAT     what Shift+F12 records: mp4 (default), H.264 to
                             share; mkv, lossless
      --record=FILE        record the flight into FILE, a new file: .mkv
                             lossless, .mp4 H.264 at 1440x1080; one frame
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
