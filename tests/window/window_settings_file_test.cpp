// The settings file: its good lines and what they set, its bad lines and
// the exact message each gets, where it is found, the command line over
// it, and --print-settings read back to the same settings.
#include "host/options/window_settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/options/window_command_line.h"

namespace {

using namespace window_host;

// A fresh directory for a test, removed with all in it at the end.
class Folder {
 public:
  // mkdtemp overwrites the six trailing X characters in place with a unique suffix, so it needs
  // the string's own writable bytes. The path is kept in path_ only after that, when it holds the
  // real name.
  Folder() {
    std::string path = testing::TempDir() + "scape-settings-XXXXXX";
    EXPECT_NE(mkdtemp(path.data()), nullptr);
    path_ = path;
  }
  // The removal is recursive, so what Write and MakeFolder put below the directory needs no
  // cleanup of its own in a test.
  ~Folder() { std::filesystem::remove_all(path_); }
  // One object owns one directory: a copy's destructor would remove it while the other object
  // still uses it.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // An empty name gives the directory itself, with no slash at the end, which the tests compare
  // with what ~ expands to. A name may hold slashes of its own, as "juliascape/settings.conf"
  // does.
  std::string Path(const std::string& name = "") const {
    return name.empty() ? path_ : path_ + "/" + name;
  }
  // The parent folders are made first because an ofstream creates none. Binary mode keeps CR, LF
  // and other bytes as given. The stream is a temporary, closed at the end of its statement, so
  // the file is complete when its path is returned. A file already there is replaced.
  std::string Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // Missing parents are made too, and a folder already there is no error. A name of "~/x" makes a
  // folder literally called ~, for nothing expands it here.
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(Path(name));
    return Path(name);
  }

 private:
  std::string path_;
};

// An environment variable set, or unset, for a test's while.
class Environment {
 public:
  // The old value is copied into a string before the change, since the pointer getenv returns may
  // not outlive setenv. No value unsets the variable, while an empty string sets it to nothing;
  // the tests tell these two apart.
  Environment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Puts back the state found at construction. Objects for the same variable may be nested: they
  // are destroyed in reverse order, so the inner one restores the outer one's value and the outer
  // one the value from before the test.
  ~Environment() {
    if (was_)
      setenv(name_, was_->c_str(), 1);
    else
      unsetenv(name_);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  // The pointer is kept, not the text, so the name must outlive the object; the callers here pass
  // string literals.
  const char* name_;
  // Empty when the variable was not set at all, which is not the same as set to an empty string.
  std::optional<std::string> was_;
};

// The machine's settings alone, each against the other's.
void ExpectSameSettings(const MachineOptions& got, const MachineOptions& want) {
  // EXPECT rather than ASSERT, so that one run reports each field that differs. Options of a
  // single run, such as Frames and RecordPath, are not compared; a test that cares about them
  // checks them itself.
  EXPECT_EQ(got.Window.Fullscreen, want.Window.Fullscreen);
  EXPECT_EQ(got.Window.Width, want.Window.Width);
  EXPECT_EQ(got.Window.Height, want.Window.Height);
  EXPECT_EQ(got.Window.Scale, want.Window.Scale);
  EXPECT_EQ(got.Window.Aspect, want.Window.Aspect);
  EXPECT_EQ(got.Window.Present, want.Window.Present);
  EXPECT_EQ(got.Window.Monitor, want.Window.Monitor);
  // The border in force: none given is the monitor's own.
  EXPECT_EQ(ShowsBorder(got.Window), ShowsBorder(want.Window));
  EXPECT_EQ(got.Directory, want.Directory);
  EXPECT_EQ(got.Screenshots, want.Screenshots);
  EXPECT_EQ(got.Capture, want.Capture);
  EXPECT_EQ(got.RecordWidth, want.RecordWidth);
  EXPECT_EQ(got.RecordHeight, want.RecordHeight);
}

// Text is read into default options, and Change makes the same difference to another default set.
// Change is a plain function pointer, so its lambdas can capture nothing; the home folder comes in
// as an argument for the cases that use ~.
struct Good {
  std::string Text;
  void (*Change)(MachineOptions&, const Folder&);
};

// The two folders are made beforehand because a directory setting is refused when its directory
// does not exist. Each case checks both the empty message, meaning no fault, and the settings that
// result.
TEST(SettingsFile, GoodLinesSetTheMachine) {
  const Folder home;
  home.MakeFolder("Videos");
  home.MakeFolder("a;b #c");
  // Must be in place before ReadSettings runs, as a ~ in a value is expanded from HOME while the
  // line is read.
  const Environment set_home("HOME", home.Path());
  const Good cases[] = {
      {"", [](MachineOptions&, const Folder&) {}},
      {"# a comment\n\n; another\n   \n\t\n", [](MachineOptions&, const Folder&) {}},
      {"fullscreen = yes", [](MachineOptions& o, const Folder&) { o.Window.Fullscreen = true; }},
      {"fullscreen = true\n", [](MachineOptions& o, const Folder&) { o.Window.Fullscreen = true; }},
      {"fullscreen = on\n", [](MachineOptions& o, const Folder&) { o.Window.Fullscreen = true; }},
      {"fullscreen = 1\n", [](MachineOptions& o, const Folder&) { o.Window.Fullscreen = true; }},
      // The last of a setting named again counts.
      {"fullscreen = yes\nfullscreen = no\n", [](MachineOptions&, const Folder&) {}},
      {"fullscreen = on\nfullscreen = false\n", [](MachineOptions&, const Folder&) {}},
      {"fullscreen = 1\nfullscreen = off\n", [](MachineOptions&, const Folder&) {}},
      {"fullscreen = yes\nfullscreen = 0\n", [](MachineOptions&, const Folder&) {}},
      {"window = 1280x960\n",
       [](MachineOptions& o, const Folder&) {
         o.Window.Width = 1280;
         o.Window.Height = 960;
       }},
      // Spaces around the '=' or none, a CR LF line break, no last line break.
      {"scaling=integer",
       [](MachineOptions& o, const Folder&) { o.Window.Scale = Scaling::Integer; }},
      {"  scaling   =\tnearest  \r\n",
       [](MachineOptions& o, const Folder&) { o.Window.Scale = Scaling::Nearest; }},
      // A byte order mark at the start is no part of the name.
      {"\xEF\xBB\xBFscaling = integer\n",
       [](MachineOptions& o, const Folder&) { o.Window.Scale = Scaling::Integer; }},
      {"aspect = square\n",
       [](MachineOptions& o, const Folder&) { o.Window.Aspect = PixelAspect::Square; }},
      {"present = vsync\n",
       [](MachineOptions& o, const Folder&) { o.Window.Present = Presenting::Vsync; }},
      {"screenshot = raw\n",
       [](MachineOptions& o, const Folder&) { o.Screenshots = ScreenshotSize::Raw; }},
      {"screenshot = monitor\n",
       [](MachineOptions& o, const Folder&) { o.Screenshots = ScreenshotSize::Monitor; }},
      // The monitor's look shows the border unless told not to.
      {"monitor = crt\n",
       [](MachineOptions& o, const Folder&) { o.Window.Monitor = MonitorLook::Crt; }},
      {"monitor = crt\nborder = no\n",
       [](MachineOptions& o, const Folder&) {
         // With the crt look, a border left out counts as shown, so the false has to be given here
         // for ShowsBorder to come out different from the case before.
         o.Window.Monitor = MonitorLook::Crt;
         o.Window.Border = false;
       }},
      {"monitor = sharp\nborder = yes\n",
       [](MachineOptions& o, const Folder&) { o.Window.Border = true; }},
      {"capture = mkv\n",
       [](MachineOptions& o, const Folder&) { o.Capture = VideoFormat::Lossless; }},
      {"record-size = 1920x1440\n",
       [](MachineOptions& o, const Folder&) {
         o.RecordWidth = 1920;
         o.RecordHeight = 1440;
       }},
      {"directory = /\n", [](MachineOptions& o, const Folder&) { o.Directory = "/"; }},
      // ~ is the home directory; an empty directory the current one.
      {"directory = ~/Videos\n",
       [](MachineOptions& o, const Folder& h) { o.Directory = h.Path("Videos"); }},
      {"directory = ~\n", [](MachineOptions& o, const Folder& h) { o.Directory = h.Path(); }},
      {"directory = /\ndirectory =\n", [](MachineOptions&, const Folder&) {}},
      // A value is all that follows the '=': no comment ends it.
      {"directory = ~/a;b #c\n",
       [](MachineOptions& o, const Folder& h) { o.Directory = h.Path("a;b #c"); }},
      // An indented line is a setting of its own, not more of the one before.
      {"window = 640x480\n  scaling = nearest\n",
       [](MachineOptions& o, const Folder&) {
         o.Window.Width = 640;
         o.Window.Height = 480;
         o.Window.Scale = Scaling::Nearest;
       }},
      {"# every one\nfullscreen = yes\nwindow = 800x600\nscaling = integer\naspect = square\n"
       "present = vsync\ndirectory = /\nscreenshot = raw\ncapture = mkv\n",
       [](MachineOptions& o, const Folder&) {
         // The values follow the order in which the window's members are declared. Monitor and
         // Border are left out and keep their defaults, as the text names neither.
         o.Window = {true, 800, 600, Scaling::Integer, PixelAspect::Square, Presenting::Vsync};
         o.Directory = "/";
         o.Screenshots = ScreenshotSize::Raw;
         o.Capture = VideoFormat::Lossless;
       }},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.Text);
    // Both start from the defaults in each pass, so a setting from one case cannot hide a fault in
    // the next.
    MachineOptions got, want;
    EXPECT_EQ(ReadSettings(c.Text, "s.conf", got), "");
    c.Change(want, home);
    ExpectSameSettings(got, want);
  }
}

// Text is the whole content of a file, and Line is the whole message expected, file name and line
// number included, without a line break at its end.
struct Bad {
  std::string Text;
  std::string Line;  // the message
};

// The messages are compared whole, so a change to any wording, or to the list of settings, has to
// be made here too. The home folder is left empty, which is why ~/no-such is not found.
TEST(SettingsFile, ABadLineIsToldWithTheFileTheLineAndTheFault) {
  const Folder home;
  const Environment set_home("HOME", home.Path());
  // The three shared pieces join at different places. This one follows "s.conf:N: "; run follows
  // the setting's name; unknown starts with the quote that closes the name, so "unknown setting
  // 'colour" plus unknown makes one full message.
  const std::string scaling = "scaling: invalid value 'bogus': expected sharp, integer or nearest";
  const std::string run = ": an option of one run, not a setting: give it on the command line";
  const std::string unknown =
      "'; the settings are fullscreen, window, scaling, aspect, present, monitor, border, "
      "directory, screenshot, capture, record-size";
  // The longest line read: 8190 bytes, its line break aside.
  const std::string longest = "#" + std::string(8189, 'x');
  const Bad cases[] = {
      {"scaling = bogus\n", "s.conf:1: " + scaling},
      // Lines counted as the file has them: comments, blank lines, CR LF.
      {"# the window\n\nfullscreen = yes\r\n\r\nscaling = bogus\n", "s.conf:5: " + scaling},
      // The first bad line is the one told.
      {"scaling = bogus\nwindow = 0x0\n", "s.conf:1: " + scaling},
      {"window = 0x0\nscaling = bogus\n",
       "s.conf:1: window: invalid value '0x0': expected WIDTHxHEIGHT, each from 1 to 16384"},
      {"fullscreen = maybe\n", "s.conf:1: fullscreen: invalid value 'maybe': expected yes or no"},
      {"fullscreen = YES\n", "s.conf:1: fullscreen: invalid value 'YES': expected yes or no"},
      {"fullscreen =\n", "s.conf:1: fullscreen: invalid value '': expected yes or no"},
      {"aspect = 16:9\n", "s.conf:1: aspect: invalid value '16:9': expected 4:3 or square"},
      {"present = adaptive\n",
       "s.conf:1: present: invalid value 'adaptive': expected retrace or vsync"},
      {"screenshot = huge\n",
       "s.conf:1: screenshot: invalid value 'huge': expected enlarged, raw or monitor"},
      {"record-size = 1280x721\n",
       "s.conf:1: record-size: invalid value '1280x721': expected WIDTHxHEIGHT, each even, from "
       "320x200 to 7680x4320"},
      {"monitor = vga\n", "s.conf:1: monitor: invalid value 'vga': expected sharp or crt"},
      {"border = wide\n", "s.conf:1: border: invalid value 'wide': expected yes or no"},
      {"capture = mkv ; lossless\n",
       "s.conf:1: capture: invalid value 'mkv ; lossless': expected mp4 or mkv"},
      {"directory = /no/such/place\n",
       "s.conf:1: directory: invalid value '/no/such/place': No such file or directory"},
      {"directory = ~/no-such\n",
       "s.conf:1: directory: invalid value '~/no-such': No such file or directory"},
      {"directory = ~other/x\n",
       "s.conf:1: directory: invalid value '~other/x': No such file or directory"},
      // What changes one run stays on the command line.
      {"frames = 300\n", "s.conf:1: frames" + run},
      {"keys = a@100\n", "s.conf:1: keys" + run},
      {"record = flight.mkv\n", "s.conf:1: record" + run},
      {"clock = 12:00:00\n", "s.conf:1: clock" + run},
      {"headless = yes\n", "s.conf:1: headless" + run},
      // Names as the options have them, and only the settings'.
      {"colour = red\n", "s.conf:1: unknown setting 'colour" + unknown},
      {"Scaling = sharp\n", "s.conf:1: unknown setting 'Scaling" + unknown},
      {"--scaling = sharp\n", "s.conf:1: unknown setting '--scaling" + unknown},
      {"scal = sharp\n", "s.conf:1: unknown setting 'scal" + unknown},
      {"help = yes\n", "s.conf:1: unknown setting 'help" + unknown},
      {"settings = other.conf\n", "s.conf:1: unknown setting 'settings" + unknown},
      {"no-fullscreen = yes\n", "s.conf:1: unknown setting 'no-fullscreen" + unknown},
      // What inih cannot read.
      {"fullscreen\n", "s.conf:1: expected NAME = VALUE, not 'fullscreen'"},
      {"window = 640x480\n  scaling sharp \n",
       "s.conf:2: expected NAME = VALUE, not 'scaling sharp'"},
      {"= sharp\n", "s.conf:1: expected NAME = VALUE, not '= sharp'"},
      {"[window]\nscaling = sharp\n", "s.conf:1: the settings have no sections, not '[window]'"},
      {"scaling = sharp\n  [x\n", "s.conf:2: the settings have no sections, not '[x'"},
      {"\xEF\xBB\xBF[window]\n", "s.conf:1: the settings have no sections, not '[window]'"},
      {std::string("scaling = sharp\nwin\0dow = 1x1\n", 30),
       "s.conf:2: a NUL byte: this is no text file"},
      {longest + "\nscaling = bogus\n", "s.conf:2: " + scaling},
      {longest + "x\n", "s.conf:1: a line longer than 8190 bytes"},
      // The user's text shown as every message shows it.
      {"scaling = \033[31mred\n",
       "s.conf:1: scaling: invalid value '\\033[31mred': expected sharp, "
       "integer or nearest"},
      {"col\tour = red\n", "s.conf:1: unknown setting 'col\\tour" + unknown},
      {"\033]0;x\007\n", "s.conf:1: expected NAME = VALUE, not '\\033]0;x\\007'"},
  };
  for (const Bad& c : cases) {
    // Cut to 100 characters, since the cases for the length limit would otherwise print more than
    // 8000 into a failure report.
    SCOPED_TRACE(c.Text.substr(0, 100));
    MachineOptions options;
    EXPECT_EQ(ReadSettings(c.Text, "s.conf", options), c.Line);
  }
  MachineOptions options;
  // A file name is escaped in a message just as a value is: its line break comes out as a
  // backslash and an n, which keeps the message on one line.
  EXPECT_EQ(ReadSettings("scaling = bogus\n", "/home/u\n/s.conf", options),
            "/home/u\\n/s.conf:1: " + scaling);
  // Declared after the loop because the cases above need HOME. It is destroyed before set_home, so
  // the variable goes back to the home folder first and then to its value from before the test.
  const Environment no_home("HOME", std::nullopt);
  EXPECT_EQ(ReadSettings("directory = ~/Videos\n", "s.conf", options),
            "s.conf:1: directory: invalid value '~/Videos': HOME is not set, for '~'");
}

// Checks the order of choice: an absolute XDG_CONFIG_HOME first, then .config under HOME, then no
// path at all. A slash at the end of either variable must not be doubled in the result.
TEST(SettingsFile, IsInTheProgramsOwnFolderOfTheUsersConfiguration) {
  // No value means the variable is unset, an empty string that it is set to nothing. An empty Path
  // means there is no place for a settings file.
  struct Where {
    std::optional<std::string> ConfigHome, Home;
    std::string Program, Path;
  };
  // The last case has both variables set but relative: a relative HOME counts no more than a
  // relative XDG_CONFIG_HOME, so the answer is empty.
  const Where cases[] = {
      {"/c", "/h", "juliascape", "/c/juliascape/settings.conf"},
      {"/c/", "/h", "mandelscape", "/c/mandelscape/settings.conf"},
      {std::nullopt, "/home/u", "juliascape", "/home/u/.config/juliascape/settings.conf"},
      {std::nullopt, "/home/u/", "mandelscape", "/home/u/.config/mandelscape/settings.conf"},
      // XDG_CONFIG_HOME counts only when it is an absolute path.
      {"", "/home/u", "juliascape", "/home/u/.config/juliascape/settings.conf"},
      {"c", "/home/u", "juliascape", "/home/u/.config/juliascape/settings.conf"},
      {"/c", std::nullopt, "juliascape", "/c/juliascape/settings.conf"},
      // Without either there is none.
      {std::nullopt, std::nullopt, "juliascape", ""},
      {"c", "home", "juliascape", ""},
  };
  for (const Where& c : cases) {
    SCOPED_TRACE(c.Path);
    // Both variables are restored at the end of each pass, so no case sees those of the one
    // before.
    const Environment config("XDG_CONFIG_HOME", c.ConfigHome), home("HOME", c.Home);
    EXPECT_EQ(SettingsFilePath(c.Program), c.Path);
  }
}

// The second argument of ReadSettingsFile tells whether the file must be there. When it is false,
// a missing file gives no message and leaves the options at their defaults.
TEST(SettingsFile, AMissingFileIsNoSettingsUnlessItIsNamed) {
  const Folder folder;
  const std::string missing = folder.Path("missing.conf");
  // A path that goes through a regular file fails with "Not a directory" instead of "No such file
  // or directory". Both must count as a missing file.
  const std::string under_a_file = folder.Write("file", "x") + "/settings.conf";
  for (const std::string& path : {missing, under_a_file}) {
    MachineOptions options;
    EXPECT_EQ(ReadSettingsFile(path, false, options), "") << path;
    ExpectSameSettings(options, MachineOptions{});
  }
  MachineOptions options;
  EXPECT_EQ(ReadSettingsFile(missing, true, options), missing + ": No such file or directory");
  EXPECT_EQ(ReadSettingsFile(under_a_file, true, options), under_a_file + ": Not a directory");
  // One that is there but cannot be read is told, named or not.
  for (const bool required : {false, true})
    EXPECT_EQ(ReadSettingsFile(folder.Path(), required, options),
              folder.Path() + ": Is a directory");
  // The fault is on the third line, and the comment line counts. That the file need not exist does
  // not excuse a bad line in one that does.
  const std::string file = folder.Write("s.conf", "# mine\nscaling = nearest\nscaling = bogus\n");
  EXPECT_EQ(ReadSettingsFile(file, false, options),
            file + ":3: scaling: invalid value 'bogus': expected sharp, integer or nearest");
  // A fresh object, as options has already been through reads that failed.
  MachineOptions read;
  EXPECT_EQ(ReadSettingsFile(folder.Write("t.conf", "capture = mkv\n"), false, read), "");
  EXPECT_EQ(read.Capture, VideoFormat::Lossless);
}

// A command line read with the settings in the folder given for the
// user's configuration.
struct Outcome {
  // Line is what ReadCommandLine returned; Errors is the text it wrote to stderr, empty when it
  // wrote nothing.
  CommandLine Line;
  std::string Errors;
};

// The arguments are taken by value because argv needs writable strings. The program's name goes in
// first, before any pointer is taken, since an insertion moves the strings that argv would point
// to.
Outcome Read(const Folder& config, std::vector<std::string> args) {
  // Lasts until the return, so the default file for this read is juliascape/settings.conf below
  // config, whatever the user running the tests has.
  const Environment set("XDG_CONFIG_HOME", config.Path());
  args.insert(args.begin(), "juliascape");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null pointer that main's argv has as well. The count passed on comes from args, so
  // it leaves this one out.
  argv.push_back(nullptr);
  // The capture has to surround the read and nothing else: it starts just before, and fetching the
  // text ends it, so that stderr works normally again for the test.
  testing::internal::CaptureStderr();
  Outcome o{ReadCommandLine("juliascape", static_cast<int>(args.size()), argv.data()), ""};
  o.Errors = testing::internal::GetCapturedStderr();
  return o;
}

// Goes through the ways the two sources meet: the file alone, options over it, a record name
// beside the file's directory, and another file or none in its place.
TEST(Settings, TheCommandLineWinsOverTheFile) {
  const Folder config, elsewhere;
  // The directory must exist to be accepted, so a second temporary folder serves as one.
  const std::string file = config.Write("juliascape/settings.conf",
                                        "fullscreen = yes\nwindow = 1280x960\nscaling = integer\n"
                                        "capture = mkv\ndirectory = " +
                                            elsewhere.Path() + "\n");
  MachineOptions from_file;
  from_file.Window = {true, 1280, 960, Scaling::Integer};
  from_file.Capture = VideoFormat::Lossless;
  from_file.Directory = elsewhere.Path();

  const Outcome plain = Read(config, {});
  EXPECT_EQ(plain.Line.Action, CommandLineAction::Run);
  EXPECT_EQ(plain.Errors, "");
  ExpectSameSettings(plain.Line.Options, from_file);

  // The window's size is not among these arguments, so 1280x960 must still come from the file.
  // --no-fullscreen shows that an option can also turn off what the file turned on.
  const Outcome over = Read(config, {"--no-fullscreen", "--scaling=nearest", "--capture=mp4",
                                     "--aspect=square", "--directory=/", "--frames=5"});
  EXPECT_EQ(over.Line.Action, CommandLineAction::Run);
  MachineOptions want = from_file;
  want.Window.Fullscreen = false;
  want.Window.Scale = Scaling::Nearest;
  want.Window.Aspect = PixelAspect::Square;
  want.Capture = VideoFormat::Sharing;
  want.Directory = "/";
  ExpectSameSettings(over.Line.Options, want);
  // Checked on its own because ExpectSameSettings leaves out the options of a single run.
  EXPECT_EQ(over.Line.Options.Frames, 5u);

  // The file's directory moves the program as --directory does: a
  // --record name is made absolute first.
  const Outcome record = Read(config, {"--record=flight.mkv"});
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The name is resolved against the directory the test runs in, not against elsewhere, which the
  // file gives as its directory.
  EXPECT_EQ(record.Line.Options.RecordPath, std::string(here) + "/flight.mkv");

  // Another file, or none; of --settings and --no-settings the last counts.
  const std::string other = elsewhere.Write("other.conf", "scaling = nearest\n");
  // The second entry names a file and then takes it back, so here too the result is the defaults.
  const std::vector<std::vector<std::string>> none = {{"--no-settings"},
                                                      {"--settings=" + other, "--no-settings"}};
  for (const auto& args : none) ExpectSameSettings(Read(config, args).Line.Options, {});
  MachineOptions from_other;
  from_other.Window.Scale = Scaling::Nearest;
  // Covers both spellings, the path as an argument of its own and after an '=', and a file named
  // after --no-settings, which counts again.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--settings", other}, {"--no-settings", "--settings=" + other}})
    ExpectSameSettings(Read(config, args).Line.Options, from_other);
}

// The file's first line is good and its second is not, so the same stored fault can be expected,
// or expected to be absent, in each read below.
TEST(Settings, AFaultOfTheFileIsRefusedAfterThoseOfTheCommandLine) {
  const Folder config;
  const std::string file =
      config.Write("juliascape/settings.conf", "fullscreen = yes\nkeys = a@1\n");
  // On stderr the message of the settings reader gets the program's name in front and a line break
  // at its end.
  const std::string fault =
      "juliascape: " + file +
      ":2: keys: an option of one run, not a setting: give it on the command line\n";
  // The argument itself is valid, so the refusal can come only from the file.
  const Outcome bad = Read(config, {"--fullscreen"});
  EXPECT_EQ(bad.Line.Action, CommandLineAction::Refuse);
  EXPECT_EQ(bad.Errors, fault);
  EXPECT_EQ(Read(config, {"--print-settings"}).Errors, fault);
  // The command line's own fault comes first, and alone.
  const Outcome both = Read(config, {"--frames=0"});
  EXPECT_EQ(both.Line.Action, CommandLineAction::Refuse);
  // 4294967295 is 2^32 - 1, the largest value of 32 unsigned bits; 0 lies just below the range.
  EXPECT_EQ(both.Errors,
            "juliascape: invalid argument '0' for '--frames': expected a number of frames from 1 "
            "to 4294967295\n");
  EXPECT_EQ(Read(config, {"fly"}).Errors, "juliascape: extra operand 'fly'\n");
  // --help and --version read no file; --no-settings reads none.
  EXPECT_EQ(Read(config, {"--help"}).Line.Action, CommandLineAction::Help);
  EXPECT_EQ(Read(config, {"--version"}).Line.Action, CommandLineAction::Version);
  const Outcome none = Read(config, {"--no-settings"});
  EXPECT_EQ(none.Line.Action, CommandLineAction::Run);
  EXPECT_EQ(none.Errors, "");
  // A file named on the command line must be there.
  const std::string missing = config.Path("missing.conf");
  // Without --settings a missing file is passed over in silence; naming it makes the same absence
  // a refusal.
  const Outcome named = Read(config, {"--settings=" + missing});
  EXPECT_EQ(named.Line.Action, CommandLineAction::Refuse);
  EXPECT_EQ(named.Errors, "juliascape: " + missing + ": No such file or directory\n");
}

// --print-settings gives every setting, and a file of its text reads back
// to the same settings: with the defaults, with each one changed on the
// command line, over a file.
TEST(Settings, PrintedSettingsReadBackToTheSame) {
  // config holds the default settings file. files is the home directory and also takes the printed
  // copies, so they never replace the default file.
  const Folder config, files;
  // A space, a semicolon, a hash and an equals sign could each be taken for syntax, so the name
  // shows that a directory is written and read back unchanged.
  const std::string directory = files.MakeFolder("videos ;#=x");
  const std::string file =
      config.Write("juliascape/settings.conf", "window = 1024x768\ncapture = mkv\ndirectory = ~\n");
  const Environment home("HOME", files.Path());
  // The empty entry takes the settings from the file alone, with its ~ expanded to files. The one
  // with --frames, --headless and --clock adds options of a single run, which must not appear in
  // the printed text.
  const std::vector<std::vector<std::string>> lines = {
      {"--no-settings"},
      {},
      {"--fullscreen", "--window=1x16384", "--scaling=integer", "--aspect=square",
       "--present=vsync", "--directory=" + directory, "--screenshot=raw", "--capture=mp4"},
      {"--scaling=nearest", "--directory=/", "--frames=7", "--headless", "--clock=12:00:00"},
      {"--monitor=crt", "--screenshot=monitor"},
      {"--monitor=crt", "--border=no"},
      {"--border=yes", "--record-size=2880x2160"},
  };
  // Each pass reads the same arguments with and without --print-settings, prints the first result
  // to a file, and reads that file back. All three sets of settings must agree.
  for (const auto& args : lines) {
    std::vector<std::string> printing = args;
    printing.push_back("--print-settings");
    const Outcome printed = Read(config, printing);
    // ASSERT, because after a refusal there would be no settings worth printing and the checks
    // below would only add noise.
    ASSERT_EQ(printed.Line.Action, CommandLineAction::PrintSettings) << printed.Errors;
    const Outcome in_force = Read(config, args);
    ExpectSameSettings(printed.Line.Options, in_force.Line.Options);

    const std::string text = SettingsText("juliascape", printed.Line.Options);
    SCOPED_TRACE(text);
    // Every setting once, after the comments, and nothing of a run.
    std::vector<std::string> names;
    std::istringstream rows(text);
    // True until the first row that is no comment; a comment after that fails the check.
    bool commenting = true;
    for (std::string row; std::getline(rows, row);) {
      if (row.starts_with('#')) {
        EXPECT_TRUE(commenting) << row;
        continue;
      }
      commenting = false;
      // The name is what stands before " =". A row without it, even an empty one, is added whole
      // and so makes the comparison of names fail.
      names.push_back(row.substr(0, row.find(" =")));
    }
    // The order counts as well as the names. It is the same order as in the message for an unknown
    // setting.
    EXPECT_EQ(names, (std::vector<std::string>{"fullscreen", "window", "scaling", "aspect",
                                               "present", "monitor", "border", "directory",
                                               "screenshot", "capture", "record-size"}));
    const std::string copy = files.Write("printed.conf", text);
    // The copy takes the place of the default file, so a setting missing from the print falls back
    // to its default instead of being filled in from config.
    const Outcome back = Read(config, {"--settings=" + copy});
    EXPECT_EQ(back.Errors, "");
    ExpectSameSettings(back.Line.Options, in_force.Line.Options);
  }
  // The comment names the file it is read from.
  const Environment set("XDG_CONFIG_HOME", config.Path());
  // The spaces on both sides make sure the path stands there whole, not as part of a longer one.
  EXPECT_NE(SettingsText("juliascape", {}).find(" " + file + " "), std::string::npos);
}

// A directory that a settings file cannot hold as it is refuses the
// printing, rather than print a file that reads back otherwise.
TEST(Settings, PrintingADirectoryAFileCannotHoldIsRefused) {
  const Folder config, files;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // Makes a folder literally named ~ with x inside it, so that the last two cases name directories
  // that exist and are refused for their spelling alone.
  files.MakeFolder("~/x");
  // Name is the directory as it is, Shown the same name as the message escapes it; they differ
  // where it holds a line break, a CR or a tab.
  struct Case {
    std::string Name, Shown;
  };
  const Case cases[] = {
      {"line\nbreak", "line\\nbreak"}, {"cr\r", "cr\\r"}, {" spaced", " spaced"},
      {"spaced\t", "spaced\\t"},       {"~", "~"},        {"~/x", "~/x"},
  };
  // The names are relative, so the program must look for them from inside files. The old directory
  // was saved in here beforehand for the way back.
  ASSERT_EQ(chdir(files.Path().c_str()), 0);
  for (const Case& c : cases) {
    files.MakeFolder(c.Name);
    // config holds no settings file, which is no fault as none is named, so the refusal comes from
    // the directory's name.
    const Outcome o = Read(config, {"--directory=" + c.Name, "--print-settings"});
    EXPECT_EQ(o.Line.Action, CommandLineAction::Refuse) << c.Shown;
    EXPECT_EQ(o.Errors, "juliascape: the directory '" + c.Shown +
                            "' cannot be written in a settings file: a value there ends with its "
                            "line, loses the spaces around it, and ~ begins the home directory\n");
    // A run is not refused.
    EXPECT_EQ(Read(config, {"--directory=" + c.Name}).Line.Action, CommandLineAction::Run);
  }
  // Goes back before files is removed at the end of the test. Other tests call getcwd, which fails
  // in a directory that is gone.
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
