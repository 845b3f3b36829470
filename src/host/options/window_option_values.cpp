/*
 * Holds the table of options and converts their values between text and MachineOptions in both
 * directions. Reading goes through one switch on the option's code, which hands the text to a
 * small parser, checks the range and stores the result; an empty string means success and anything
 * else is the refusal's wording. Writing goes the other way for the settings alone, using the same
 * name tables, so that what is written can be read back. Apart from the constant tables no state
 * is kept here.
 */
#include "host/options/window_option_values.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace window_host {
namespace {

// An entry of kind Setting needs its own case in both ReadOptionValue and SettingValue. Their
// default branches return an empty string, so a forgotten case would accept a value without
// storing it, or write the setting out blank.
constexpr OptionEntry Entries[] = {
    {"help", HelpOption, false, OptionKind::Command},
    {"version", VersionOption, false, OptionKind::Command},
    {"fullscreen", FullscreenOption, false, OptionKind::Setting},
    {"no-fullscreen", NoFullscreenOption, false, OptionKind::Command},
    {"window", WindowOption, true, OptionKind::Setting},
    {"scaling", ScalingOption, true, OptionKind::Setting},
    {"aspect", AspectOption, true, OptionKind::Setting},
    {"present", PresentOption, true, OptionKind::Setting},
    {"monitor", MonitorOption, true, OptionKind::Setting},
    {"border", BorderOption, true, OptionKind::Setting},
    {"clock", ClockOption, true, OptionKind::Run},
    {"frames", FramesOption, true, OptionKind::Run},
    {"directory", DirectoryOption, true, OptionKind::Setting},
    {"screenshot", ScreenshotOption, true, OptionKind::Setting},
    {"capture", CaptureOption, true, OptionKind::Setting},
    {"record-size", RecordSizeOption, true, OptionKind::Setting},
    {"record", RecordOption, true, OptionKind::Run},
    {"headless", HeadlessOption, false, OptionKind::Run},
    {"keys", KeysOption, true, OptionKind::Run},
    {"settings", SettingsOption, true, OptionKind::Command},
    {"no-settings", NoSettingsOption, false, OptionKind::Command},
    {"print-settings", PrintSettingsOption, false, OptionKind::Command},
};

// The largest window side asked for; beyond it no display goes.
constexpr uint64_t LargestWindowSide = 16384;

// A whole number in decimal digits and nothing else: no sign, no space.
bool ReadNumber(std::string_view text, uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Comparing stop with end refuses trailing text such as "60fps", and a number beyond 64 bits
  // arrives as an error. The value may already be written when this returns false, as with
  // "60fps", so callers use it only on success.
  return !text.empty() && error == std::errc{} && stop == end;
}

// WIDTHxHEIGHT in decimal digits.
bool ReadSize(std::string_view text, uint64_t& width, uint64_t& height) {
  // Splitting at the first 'x' is enough: "960x720x2" leaves "720x2" for the height, which
  // ReadNumber refuses. A capital X does not part the sides.
  const size_t x = text.find('x');
  return x != std::string_view::npos && ReadNumber(text.substr(0, x), width) &&
         ReadNumber(text.substr(x + 1), height);
}

bool ReadWindowSize(std::string_view text, WindowSettings& window) {
  uint64_t width = 0, height = 0;
  if (!ReadSize(text, width, height)) return false;
  // The range is checked while the sides are still 64 bits wide, so the casts to int below cannot
  // lose anything. The window's size is changed only once both sides have passed.
  if (width < 1 || width > LargestWindowSide || height < 1 || height > LargestWindowSide)
    return false;
  window.Width = static_cast<int>(width);
  window.Height = static_cast<int>(height);
  return true;
}

// The .mp4's sizes: yuv420p halves both sides for colour, so each is even;
// from the picture's own size to 8K.
constexpr uint64_t SmallestRecordWidth = 320, SmallestRecordHeight = 200;
constexpr uint64_t LargestRecordWidth = 7680, LargestRecordHeight = 4320;

// Both sides are tested before either is stored, so a refused size leaves the former one whole.
// For example, 1280x720 passes, while 1281x720 fails for its odd width and 160x100 for being too
// small.
bool ReadRecordSize(std::string_view text, MachineOptions& options) {
  uint64_t width = 0, height = 0;
  if (!ReadSize(text, width, height) || width % 2 != 0 || height % 2 != 0 ||
      width < SmallestRecordWidth || width > LargestRecordWidth || height < SmallestRecordHeight ||
      height > LargestRecordHeight)
    return false;
  options.RecordWidth = static_cast<int>(width);
  options.RecordHeight = static_cast<int>(height);
  return true;
}

// Two digits at text[at], at most last.
bool ReadTwoDigits(std::string_view text, size_t at, uint8_t last, uint8_t& value) {
  // The length is tested first, so neither digit is read past the end of the text.
  if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
      text[at + 1] > '9')
    return false;
  // Two digits make at most 99, which fits the byte. The value is stored before the comparison, so
  // "24" against a last of 23 returns false with 24 already written.
  value = static_cast<uint8_t>((text[at] - '0') * 10 + (text[at + 1] - '0'));
  return value <= last;
}

// HH:MM:SS.hh, or HH:MM:SS for .00.
bool ReadClock(std::string_view text, TimeOfDay& time) {
  time = {};
  // Only these two lengths go on, which makes the fixed positions read below valid: 2 and 5 in
  // both forms, and 8 in the longer one.
  if (text.size() != 8 && text.size() != 11) return false;
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return false;
  // With the short form the last test is skipped and Hundredths keeps the zero set at the start,
  // so "07:30:00" reads as 07:30:00.00.
  return ReadTwoDigits(text, 0, 23, time.Hour) && ReadTwoDigits(text, 3, 59, time.Minute) &&
         ReadTwoDigits(text, 6, 59, time.Second) &&
         (text.size() == 8 || ReadTwoDigits(text, 9, 99, time.Hundredths));
}

// One accepted spelling and the value it stands for. The tables of these serve reading, writing
// back and the wording of refusals alike, so a new row takes effect in all three.
template <typename Value>
struct Choice {
  std::string_view Name;
  Value Is;
};

// The first name of a value is the one written back.
constexpr Choice<bool> SwitchChoices[] = {{"yes", true},    {"no", false}, {"true", true},
                                          {"false", false}, {"on", true},  {"off", false},
                                          {"1", true},      {"0", false}};
constexpr Choice<Scaling> ScalingChoices[] = {
    {"sharp", Scaling::Sharp}, {"integer", Scaling::Integer}, {"nearest", Scaling::Nearest}};
constexpr Choice<PixelAspect> AspectChoices[] = {{"4:3", PixelAspect::FourThree},
                                                 {"square", PixelAspect::Square}};
constexpr Choice<Presenting> PresentChoices[] = {{"retrace", Presenting::Retrace},
                                                 {"vsync", Presenting::Vsync}};
constexpr Choice<MonitorLook> MonitorChoices[] = {{"sharp", MonitorLook::Sharp},
                                                  {"crt", MonitorLook::Crt}};
constexpr Choice<ScreenshotSize> ScreenshotChoices[] = {{"enlarged", ScreenshotSize::Enlarged},
                                                        {"raw", ScreenshotSize::Raw},
                                                        {"monitor", ScreenshotSize::Monitor}};
constexpr Choice<VideoFormat> CaptureChoices[] = {{"mp4", VideoFormat::Sharing},
                                                  {"mkv", VideoFormat::Lossless}};

// "expected sharp, integer or nearest"
template <typename Value, size_t N>
std::string ExpectedChoices(const Choice<Value> (&choices)[N]) {
  std::string text = "expected ";
  for (size_t i = 0; i < N; ++i) {
    // The last name gets " or " and those between get a comma: three names give "a, b or c", two
    // give "a or b".
    if (i > 0) text += i + 1 == N ? " or " : ", ";
    text += choices[i].Name;
  }
  return text;
}

// Empty when the text is one of the choices, its value then set; else
// what was expected.
template <typename Value, size_t N>
std::string ReadChoice(std::string_view text, const Choice<Value> (&choices)[N], Value& value) {
  for (const Choice<Value>& choice : choices)
    if (text == choice.Name) {
      value = choice.Is;
      return {};
    }
  return ExpectedChoices(choices);
}

// Takes the first row with the value, so true comes back as "yes" and not "on" or "1". A value
// with no row in the table gives an empty string.
template <typename Value, size_t N>
std::string ChoiceName(const Choice<Value> (&choices)[N], Value value) {
  for (const Choice<Value>& choice : choices)
    if (choice.Is == value) return std::string(choice.Name);
  return {};
}

// Why the directory will not do, or nothing when it will.
std::string DirectoryFault(const std::string& path) {
  // This asks only whether the path exists and is a directory; whether files can be written there
  // is not tested. The path is taken as it stands, so "~" has no special meaning here.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

}  // namespace

std::span<const OptionEntry> AllOptions() { return Entries; }

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. Shortened names are not matched.
const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& entry : Entries)
    if (name == entry.Name) return &entry;
  return nullptr;
}

// A refused value leaves options as they were, except for the key script, which ReadKeyScript
// clears before it reads. Codes without a case here, such as HeadlessOption, return empty and
// store nothing, so their effect has to be applied by the caller.
std::string ReadOptionValue(OptionCode code, const std::string& value, MachineOptions& options) {
  const std::string_view text(value);
  switch (code) {
    case FullscreenOption: {
      // Only the first two names are told: the others are there for
      // those who write them by habit.
      bool on = false;
      // The text from ReadChoice would list all eight spellings, so it is used only as a sign of
      // failure and replaced by a shorter one.
      if (!ReadChoice(text, SwitchChoices, on).empty()) return "expected yes or no";
      options.Window.Fullscreen = on;
      return {};
    }
    case WindowOption:
      if (!ReadWindowSize(text, options.Window))
        return "expected WIDTHxHEIGHT, each from 1 to " + std::to_string(LargestWindowSide);
      return {};
    case ScalingOption: return ReadChoice(text, ScalingChoices, options.Window.Scale);
    case AspectOption: return ReadChoice(text, AspectChoices, options.Window.Aspect);
    case PresentOption: return ReadChoice(text, PresentChoices, options.Window.Present);
    case MonitorOption: return ReadChoice(text, MonitorChoices, options.Window.Monitor);
    case BorderOption: {
      bool on = false;
      if (!ReadChoice(text, SwitchChoices, on).empty()) return "expected yes or no";
      options.Window.Border = on;
      return {};
    }
    case ScreenshotOption: return ReadChoice(text, ScreenshotChoices, options.Screenshots);
    case CaptureOption: return ReadChoice(text, CaptureChoices, options.Capture);
    case RecordSizeOption:
      if (!ReadRecordSize(text, options))
        return "expected WIDTHxHEIGHT, each even, from " + std::to_string(SmallestRecordWidth) +
               "x" + std::to_string(SmallestRecordHeight) + " to " +
               std::to_string(LargestRecordWidth) + "x" + std::to_string(LargestRecordHeight);
      return {};
    case ClockOption: {
      TimeOfDay time{};
      if (!ReadClock(text, time)) return "expected HH:MM:SS.hh, from 00:00:00.00 to 23:59:59.99";
      options.Clock = time;
      return {};
    }
    case FramesOption: {
      uint64_t frames = 0;
      // Reading into 64 bits lets 4294967296 be seen as one too many, where a cast made first
      // would have turned it into 0.
      if (!ReadNumber(text, frames) || frames < 1 || frames > UINT32_MAX)
        return "expected a number of frames from 1 to " + std::to_string(UINT32_MAX);
      options.Frames = static_cast<uint32_t>(frames);
      return {};
    }
    case DirectoryOption: {
      // The directory is checked at the moment the option is read, so a relative path is resolved
      // against the current directory of that time.
      std::string why = DirectoryFault(value);
      if (why.empty()) options.Directory = value;
      return why;
    }
    case RecordOption:
      if (text.empty()) return "expected a file name ending in .mkv or .mp4";
      options.Record = value;
      return {};
    case KeysOption: return ReadKeyScript(text, options.Keys);
    default: return {};
  }
}

// Gives text only for options of kind Setting; other codes return empty. An unset border is
// written as the yes or no it amounts to, so reading the text back makes it explicit: with the crt
// monitor it becomes "yes" and stays so even if the monitor is later changed to sharp.
std::string SettingValue(OptionCode code, const MachineOptions& options) {
  switch (code) {
    case FullscreenOption: return ChoiceName(SwitchChoices, options.Window.Fullscreen);
    case WindowOption:
      return std::to_string(options.Window.Width) + "x" + std::to_string(options.Window.Height);
    case ScalingOption: return ChoiceName(ScalingChoices, options.Window.Scale);
    case AspectOption: return ChoiceName(AspectChoices, options.Window.Aspect);
    case PresentOption: return ChoiceName(PresentChoices, options.Window.Present);
    case MonitorOption: return ChoiceName(MonitorChoices, options.Window.Monitor);
    // The border in force: with none given, the monitor's own.
    case BorderOption: return ChoiceName(SwitchChoices, ShowsBorder(options.Window));
    case DirectoryOption: return options.Directory;
    case ScreenshotOption: return ChoiceName(ScreenshotChoices, options.Screenshots);
    case CaptureOption: return ChoiceName(CaptureChoices, options.Capture);
    case RecordSizeOption:
      return std::to_string(options.RecordWidth) + "x" + std::to_string(options.RecordHeight);
    default: return {};
  }
}

}  // namespace window_host
