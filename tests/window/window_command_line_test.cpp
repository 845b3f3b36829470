// The command line of the programs in a window: every option's good and bad
// values, with the exact line a bad one gets.
#include "host/options/window_command_line.h"

#include "host/pc/key_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace window_host;

// What one call of Read yields: the parsed result and the text printed while parsing. The tests
// check both, since a good line must also print nothing and a refused one must print exactly its
// message.
struct Outcome {
  CommandLine Line;
  std::string Errors;  // what went to standard error
};

// Joins the arguments for SCOPED_TRACE. The table rows share the same assertions in a loop, so
// without this text a failure would not tell which row it came from. An empty list gives an empty
// string; otherwise a space follows each argument, the last one too.
std::string Shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += a + " ";
  return text;
}

// Runs ReadCommandLine as main would, on a full argv, and catches what it prints to standard
// error. The arguments are taken by value because the program name is put in front of them and
// because argv needs writable characters.
Outcome Read(std::vector<std::string> args) {
  // No settings file but those the tests make: the user's own is not read.
  setenv("XDG_CONFIG_HOME", (testing::TempDir() + "scape-no-settings-here").c_str(), 1);
  // A path stands in argv[0], while the expected messages begin with the bare "juliascape: ", so a
  // message that printed argv[0] unchanged would fail the tests. The insertion has to come before
  // the pointers are taken: it can move the strings, and pointers into them would then dangle.
  args.insert(args.begin(), "/usr/games/juliascape");
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must stay alive and unchanged until
  // ReadCommandLine has returned.
  for (std::string& a : args) argv.push_back(a.data());
  // C promises main a null pointer at argv[argc], and option parsers may rely on it. It is not
  // counted: argc below is args.size(), so "--help" alone gives an argc of 2 and an argv of three
  // pointers.
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  // Errors starts empty and is filled on the next line, because the captured text is complete only
  // once parsing is over. GetCapturedStderr also ends the capture, which has to happen before the
  // next Read starts another: GoogleTest allows one capture of a stream at a time.
  Outcome o{ReadCommandLine("juliascape", static_cast<int>(args.size()), argv.data()), ""};
  o.Errors = testing::internal::GetCapturedStderr();
  return o;
}

// The current directory, or an empty string when getcwd fails, as it does when the directory has
// been removed or its path does not fit the buffer. The tests use it to build the absolute name
// expected of a relative --record.
std::string Here() {
  char path[4096];
  return getcwd(path, sizeof path) != nullptr ? path : "";
}

// What a good command line sets, each against the defaults.
struct Good {
  // The arguments as typed after the program name, which Read adds.
  std::vector<std::string> Args;
  // Turns default options into the expected ones. A plain function pointer takes only lambdas
  // without captures, so a row must write its values out in the body. An empty body claims that
  // the arguments leave the defaults as they are, which also pins those defaults:
  // "--scaling=sharp" passes only while sharp is the default.
  void (*Change)(MachineOptions&);
};

// Compares two times field by field. The caller wraps it in EXPECT_TRUE, so a mismatch is reported
// without telling which field differs.
bool Same(const TimeOfDay& a, const TimeOfDay& b) {
  return a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second &&
         a.Hundredths == b.Hundredths;
}

// Compares the options one member at a time, so that a failure names the member and the remaining
// ones are still checked. A member added to MachineOptions has to be added here as well, or no row
// will notice when an option changes it by mistake.
void ExpectSame(const MachineOptions& got, const MachineOptions& want) {
  EXPECT_EQ(got.Window.Fullscreen, want.Window.Fullscreen);
  EXPECT_EQ(got.Window.Width, want.Window.Width);
  EXPECT_EQ(got.Window.Height, want.Window.Height);
  EXPECT_EQ(got.Window.Scale, want.Window.Scale);
  EXPECT_EQ(got.Window.Aspect, want.Window.Aspect);
  EXPECT_EQ(got.Window.Present, want.Window.Present);
  EXPECT_EQ(got.Window.Monitor, want.Window.Monitor);
  EXPECT_EQ(got.Window.Border, want.Window.Border);
  EXPECT_EQ(got.Screenshots, want.Screenshots);
  EXPECT_EQ(got.Capture, want.Capture);
  EXPECT_EQ(got.RecordWidth, want.RecordWidth);
  EXPECT_EQ(got.RecordHeight, want.RecordHeight);
  // Fatal, because the clocks are dereferenced below: if just one side had a value, reading the
  // other would be undefined. An ASSERT leaves only this function, so the calling loop goes on to
  // its next row. When neither side has a clock there is nothing more to compare.
  ASSERT_EQ(got.Clock.has_value(), want.Clock.has_value());
  if (got.Clock) {
    EXPECT_TRUE(Same(*got.Clock, *want.Clock));
  }
  EXPECT_EQ(got.Frames, want.Frames);
  EXPECT_EQ(got.Directory, want.Directory);
  EXPECT_EQ(got.Record, want.Record);
  EXPECT_EQ(got.RecordPath, want.RecordPath);
  EXPECT_EQ(got.Headless, want.Headless);
  // Fatal for the same reason as the clock: the loop indexes both lists by the length of the
  // first.
  ASSERT_EQ(got.Keys.Keys.size(), want.Keys.Keys.size());
  // Keys are compared by position, so their order counts as well as their content. The index is
  // printed with a failure to show which key of the script is wrong.
  for (size_t i = 0; i < got.Keys.Keys.size(); ++i) {
    EXPECT_EQ(got.Keys.Keys[i].Frame, want.Keys.Keys[i].Frame) << i;
    EXPECT_EQ(got.Keys.Keys[i].Character, want.Keys.Keys[i].Character) << i;
    EXPECT_EQ(got.Keys.Keys[i].ScanCode, want.Keys.Keys[i].ScanCode) << i;
  }
}

// Each row is parsed afresh and compared with default options that its Change has altered. Since
// ExpectSame looks at the other members too, a row fails both when its option does not take effect
// and when it disturbs something else.
TEST(CommandLine, GoodOptionsSetTheMachineAndNothingElse) {
  const Good cases[] = {
      {{}, [](MachineOptions&) {}},
      {{"--fullscreen"}, [](MachineOptions& o) { o.Window.Fullscreen = true; }},
      {{"--no-fullscreen"}, [](MachineOptions&) {}},
      {{"--fullscreen", "--no-fullscreen"}, [](MachineOptions&) {}},
      {{"--no-full", "--full"}, [](MachineOptions& o) { o.Window.Fullscreen = true; }},
      {{"--window=640x480"},
       [](MachineOptions& o) {
         o.Window.Width = 640;
         o.Window.Height = 480;
       }},
      {{"--window", "1x16384"},  // the value as the next argument
       [](MachineOptions& o) {
         // Both ends of the range in one value: the smallest width and the greatest height. The
         // refusals below include 0x0 and 16385x100, just outside it.
         o.Window.Width = 1;
         o.Window.Height = 16384;
       }},
      {{"--scaling=integer"}, [](MachineOptions& o) { o.Window.Scale = Scaling::Integer; }},
      {{"--scaling=nearest"}, [](MachineOptions& o) { o.Window.Scale = Scaling::Nearest; }},
      {{"--scaling=sharp"}, [](MachineOptions&) {}},
      {{"--aspect=square"}, [](MachineOptions& o) { o.Window.Aspect = PixelAspect::Square; }},
      {{"--aspect=4:3"}, [](MachineOptions&) {}},
      {{"--present=vsync"}, [](MachineOptions& o) { o.Window.Present = Presenting::Vsync; }},
      {{"--present=retrace"}, [](MachineOptions&) {}},
      {{"--monitor=crt"}, [](MachineOptions& o) { o.Window.Monitor = MonitorLook::Crt; }},
      {{"--monitor=sharp"}, [](MachineOptions&) {}},
      {{"--border=yes"}, [](MachineOptions& o) { o.Window.Border = true; }},
      {{"--border=off"}, [](MachineOptions& o) { o.Window.Border = false; }},
      {{"--mon=crt", "--bord=no"},
       [](MachineOptions& o) {
         // "--mon" and "--bord" are each long enough to fit a single option. "no" must give the
         // same false as "off" in the row above.
         o.Window.Monitor = MonitorLook::Crt;
         o.Window.Border = false;
       }},
      {{"--clock=23:59:59.99"},
       [](MachineOptions& o) {
         o.Clock = TimeOfDay{23, 59, 59, 99};
       }},
      {{"--clock=07:05:03"},
       [](MachineOptions& o) {
         // The hundredths may be left out and then count as 0, though a single digit for them, as
         // in 12:00:00.5, is refused below. The leading zeros do not make the numbers octal.
         o.Clock = TimeOfDay{7, 5, 3, 0};
       }},
      {{"--clock=00:00:00.00"},
       [](MachineOptions& o) {
         // Midnight is a clock that has been set, not the absence of one. ExpectSame tells them
         // apart by has_value, so a parser that took all zeros for "no clock" would fail here.
         o.Clock = TimeOfDay{0, 0, 0, 0};
       }},
      {{"--frames=1"}, [](MachineOptions& o) { o.Frames = 1; }},
      {{"--frames=4294967295"}, [](MachineOptions& o) { o.Frames = 4294967295u; }},
      {{"--directory=/"}, [](MachineOptions& o) { o.Directory = std::string("/"); }},
      {{"--screenshot=raw"}, [](MachineOptions& o) { o.Screenshots = ScreenshotSize::Raw; }},
      {{"--screenshot=enlarged"}, [](MachineOptions&) {}},
      {{"--screenshot=monitor"},
       [](MachineOptions& o) { o.Screenshots = ScreenshotSize::Monitor; }},
      {{"--capture=mkv"}, [](MachineOptions& o) { o.Capture = VideoFormat::Lossless; }},
      {{"--capture=mp4"}, [](MachineOptions&) {}},
      {{"--record-size=1920x1080"},
       [](MachineOptions& o) {
         o.RecordWidth = 1920;
         o.RecordHeight = 1080;
       }},
      {{"--record-size=320x200"},
       [](MachineOptions& o) {
         // The smallest size accepted. 318x200 and 320x198, the next even sizes below it in each
         // direction, are refused in the other table.
         o.RecordWidth = 320;
         o.RecordHeight = 200;
       }},
      {{"--record-size=7680x4320"},
       [](MachineOptions& o) {
         // The largest size accepted; 7682x4320 and 7680x4322 are refused.
         o.RecordWidth = 7680;
         o.RecordHeight = 4320;
       }},
      {{"--capture=mkv", "--capt=mp4"}, [](MachineOptions&) {}},
      // Abbreviations that are unambiguous, and the last of a repeated option.
      {{"--full", "--scal=nearest"},
       [](MachineOptions& o) {
         o.Window.Fullscreen = true;
         o.Window.Scale = Scaling::Nearest;
       }},
      {{"--frames=5", "--frames=7"}, [](MachineOptions& o) { o.Frames = 7; }},
      {{"--record=flight.mkv"},
       [](MachineOptions& o) {
         // Without --directory the program stays where it started, so RecordPath keeps the
         // relative name exactly as given.
         o.Record = "flight.mkv";
         o.RecordPath = "flight.mkv";
       }},
      // --directory moves the program: the name, from where it started, is
      // made absolute first.
      {{"--record=flight.mkv", "--directory=/"},
       [](MachineOptions& o) {
         o.Directory = "/";
         o.Record = "flight.mkv";
         // Change runs after Read has parsed the row, so Here() gives the starting directory only
         // because parsing "--directory=/" records the directory and does not move there. Started
         // in /home/u, the row expects /home/u/flight.mkv.
         o.RecordPath = Here() + "/flight.mkv";
       }},
      {{"--directory=/", "--record=/tmp/flight.mp4"},
       [](MachineOptions& o) {
         o.Directory = "/";
         // A name that is already absolute is kept as it is, with nothing put in front.
         o.Record = o.RecordPath = "/tmp/flight.mp4";
       }},
      {{"--headless", "--frames=3"},
       [](MachineOptions& o) {
         o.Headless = true;
         o.Frames = 3;
       }},
      // Esc in the script ends a headless run too.
      {{"--headless", "--keys=a@2,ESC@5"},
       [](MachineOptions& o) {
         o.Headless = true;
         // Esc is character 27 with no scan code. It meets the need for an end, so Frames keeps
         // its default; the same line with only "a@5" is refused below.
         o.Keys.Keys = {{2, 'a', 0}, {5, 27, 0}};
       }},
      // By frame; the keys of one frame in the order written.
      // Text beyond ASCII is no key, but is taken as it is.
      {{"--directory=/", "--record=fl\xc3\xbcg.mkv"},
       [](MachineOptions& o) {
         // This row puts --directory before --record and the earlier one after it, with the same
         // kind of result: the name is made absolute from the starting directory in either order.
         o.Directory = "/";
         o.Record = "fl\xc3\xbcg.mkv";
         o.RecordPath = Here() + "/fl\xc3\xbcg.mkv";
       }},
      {{"--keys=A@200,comma@3,at@3,Left@3,f10@1,pageup@7,space@7,~@9"},
       [](MachineOptions& o) {
         // The script is sorted by frame and the sort must be stable: f10@1 moves to the front and
         // A@200 to the end, while comma, at and Left, all at frame 3, stay in the order written.
         // Keys without a character carry 0 and a scan code, F10 being nine past F1. The comma and
         // the at sign have names because the script uses those characters as separators: "@@1" is
         // refused.
         o.Keys.Keys = {{1, 0, ScanCode::F1 + 9}, {3, ',', 0}, {3, '@', 0}, {3, 0, ScanCode::Left},
                        {7, 0, ScanCode::PageUp}, {7, ' ', 0}, {9, '~', 0}, {200, 'A', 0}};
       }},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(Shown(c.Args));
    const Outcome o = Read(c.Args);
    EXPECT_EQ(o.Line.Action, CommandLineAction::Run);
    // A good command line must be silent as well as accepted, so a stray warning fails the row.
    EXPECT_EQ(o.Errors, "");
    // Made anew for each row, so that no change carries over from the row before.
    MachineOptions want;
    c.Change(want);
    ExpectSame(o.Line.Options, want);
  }
}

// Arguments are taken from left to right and the first that settles the matter wins. "--help"
// before "--bogus" still gives help, and "-h" before "--frames=0" hides that bad value; the
// refusal table holds the opposite case, where "--frames=0" comes first and is refused despite a
// later "--help".
TEST(CommandLine, HelpAndVersionActAtOnce) {
  EXPECT_EQ(Read({"--help"}).Line.Action, CommandLineAction::Help);
  EXPECT_EQ(Read({"--version"}).Line.Action, CommandLineAction::Version);
  EXPECT_EQ(Read({"--frames=3", "--help", "--bogus"}).Line.Action, CommandLineAction::Help);
  EXPECT_EQ(Read({"--vers"}).Line.Action, CommandLineAction::Version);
  EXPECT_EQ(Read({"-h"}).Line.Action, CommandLineAction::Help);
  EXPECT_EQ(Read({"--frames=3", "-h", "--bogus"}).Line.Action, CommandLineAction::Help);
  EXPECT_EQ(Read({"-h", "--frames=0"}).Line.Action, CommandLineAction::Help);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with this prefix.
  EXPECT_EQ(VersionText("mandelscape").rfind("mandelscape ", 0), 0u);
  const std::string usage = UsageText("mandelscape");
  EXPECT_EQ(usage.rfind("Usage: mandelscape [OPTION]...\n", 0), 0u);
  // Every option is in the help.
  for (const char* option :
       {"--fullscreen",    "--no-fullscreen", "--window=WxH",  "--scaling=",       "--aspect=",
        "--present=",      "--monitor=",      "--border=",     "--clock=",         "--frames=N",
        "--directory=DIR", "--screenshot=",   "--capture=",    "--record=FILE",    "--headless",
        "--keys=SCRIPT",   "--settings=FILE", "--no-settings", "--print-settings", "-h, --help",
        "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(TryHelpLine("mandelscape"), "Try 'mandelscape --help'.");
}

struct Bad {
  // The arguments after the program name, as in Good.
  std::vector<std::string> Args;
  // Written without its line end, which the loop adds, and with control characters already in
  // their escaped form.
  std::string Line;  // the one line on standard error
};

// Each row must be refused with exactly its message. The expected endings are kept once as
// strings, so a changed wording is altered in one place, while the rows with the option parser's
// own words are spelled out in full.
TEST(CommandLine, BadInputIsRefusedInOneLineThatNamesTheOptionAndTheFault) {
  // A file where a directory is wanted.
  const std::string file = testing::TempDir() + "scape-not-a-directory";
  // The temporary stream closes at the end of this statement, so the file exists before any row is
  // read. It has to exist: a missing path would give "No such file or directory" instead of "Not a
  // directory".
  std::ofstream(file) << "x";
  const std::string window = "expected WIDTHxHEIGHT, each from 1 to 16384";
  const std::string clock = "expected HH:MM:SS.hh, from 00:00:00.00 to 23:59:59.99";
  const std::string frames = "expected a number of frames from 1 to 4294967295";
  const std::string record_size = "expected WIDTHxHEIGHT, each even, from 320x200 to 7680x4320";
  // Ends in "not " because each row appends the quoted part of the script that failed. "a@1,@@2"
  // is thus quoted whole as the argument and then '@@2' alone as the fault, and an empty part, as
  // in "a@1,", shows as ''.
  const std::string keys = "expected KEY@FRAME, ... (such as a@200,1@900), not ";
  // Builds the message for a bad value: "0" for "--frames" gives "juliascape: invalid argument '0'
  // for '--frames': " and then the reason. The value is passed as it should be shown, not as it
  // was typed, so a typed newline appears here as a backslash and an n. The option is its full
  // name even where the row abbreviates it.
  const auto invalid = [](const char* value, const char* option, const std::string& why) {
    return std::string("juliascape: invalid argument '") + value + "' for '" + option + "': " + why;
  };
  const Bad cases[] = {
      // getopt_long's own words.
      {{"--bogus"}, "juliascape: unrecognized option '--bogus'"},
      {{"--f"}, "juliascape: option '--f' is ambiguous; possibilities: '--fullscreen' '--frames'"},
      {{"--window"}, "juliascape: option '--window' requires an argument"},
      {{"--fullscreen=yes"}, "juliascape: option '--fullscreen' doesn't allow an argument"},
      {{"-x"}, "juliascape: invalid option -- 'x'"},
      {{"fly"}, "juliascape: extra operand 'fly'"},
      {{"--frames=9", "now"}, "juliascape: extra operand 'now'"},
      // Values.
      {{"--window=0x0"}, invalid("0x0", "--window", window)},
      {{"--window=640x0"}, invalid("640x0", "--window", window)},
      {{"--window=640"}, invalid("640", "--window", window)},
      {{"--window=x480"}, invalid("x480", "--window", window)},
      {{"--window=640x480x2"}, invalid("640x480x2", "--window", window)},
      {{"--window=+640x480"}, invalid("+640x480", "--window", window)},
      {{"--window=640X480"}, invalid("640X480", "--window", window)},
      {{"--window=16385x100"}, invalid("16385x100", "--window", window)},
      {{"--win= 640x480"}, invalid(" 640x480", "--window", window)},  // named in full
      {{"--clock=25:00:00.00"}, invalid("25:00:00.00", "--clock", clock)},
      {{"--clock=12:60:00.00"}, invalid("12:60:00.00", "--clock", clock)},
      {{"--clock=12:00:60.00"}, invalid("12:00:60.00", "--clock", clock)},
      {{"--clock=1:00:00.00"}, invalid("1:00:00.00", "--clock", clock)},
      {{"--clock=12:00:00.5"}, invalid("12:00:00.5", "--clock", clock)},
      {{"--clock=12:00:00.100"}, invalid("12:00:00.100", "--clock", clock)},
      {{"--clock=12-00-00.00"}, invalid("12-00-00.00", "--clock", clock)},
      {{"--clock=noon"}, invalid("noon", "--clock", clock)},
      {{"--frames=-1"}, invalid("-1", "--frames", frames)},
      {{"--frames=0"}, invalid("0", "--frames", frames)},
      {{"--frames=4294967296"}, invalid("4294967296", "--frames", frames)},
      {{"--frames=1e3"}, invalid("1e3", "--frames", frames)},
      {{"--frames="}, invalid("", "--frames", frames)},
      {{"--scaling=big"}, invalid("big", "--scaling", "expected sharp, integer or nearest")},
      {{"--aspect=16:9"}, invalid("16:9", "--aspect", "expected 4:3 or square")},
      {{"--present=adaptive"}, invalid("adaptive", "--present", "expected retrace or vsync")},
      {{"--screenshot=huge"}, invalid("huge", "--screenshot", "expected enlarged, raw or monitor")},
      {{"--record-size=1441x1080"}, invalid("1441x1080", "--record-size", record_size)},
      {{"--record-size=1440x1081"}, invalid("1440x1081", "--record-size", record_size)},
      {{"--record-size=318x200"}, invalid("318x200", "--record-size", record_size)},
      {{"--record-size=320x198"}, invalid("320x198", "--record-size", record_size)},
      {{"--record-size=7682x4320"}, invalid("7682x4320", "--record-size", record_size)},
      {{"--record-size=7680x4322"}, invalid("7680x4322", "--record-size", record_size)},
      {{"--record-size=1440"}, invalid("1440", "--record-size", record_size)},
      {{"--monitor=tv"}, invalid("tv", "--monitor", "expected sharp or crt")},
      {{"--monitor=CRT"}, invalid("CRT", "--monitor", "expected sharp or crt")},
      {{"--border=maybe"}, invalid("maybe", "--border", "expected yes or no")},
      {{"--border="}, invalid("", "--border", "expected yes or no")},
      {{"--border"}, "juliascape: option '--border' requires an argument"},
      {{"--capture=avi"}, invalid("avi", "--capture", "expected mp4 or mkv")},
      {{"--capture=MKV"}, invalid("MKV", "--capture", "expected mp4 or mkv")},
      {{"--capture=.mkv"}, invalid(".mkv", "--capture", "expected mp4 or mkv")},
      {{"--capture"}, "juliascape: option '--capture' requires an argument"},
      {{"--c=x"}, "juliascape: option '--c=x' is ambiguous; possibilities: '--clock' '--capture'"},
      {{"--directory=/no/such/place"},
       invalid("/no/such/place", "--directory", "No such file or directory")},
      {{"--directory=" + file}, invalid(file.c_str(), "--directory", "Not a directory")},
      {{"--directory="}, invalid("", "--directory", "No such file or directory")},
      {{"--record="}, invalid("", "--record", "expected a file name ending in .mkv or .mp4")},
      {{"--headless"}, "juliascape: '--headless' needs '--frames=N', or Esc in '--keys', to end"},
      {{"--headless", "--keys=a@5"},
       "juliascape: '--headless' needs '--frames=N', or Esc in '--keys', to end"},
      {{"--keys="}, invalid("", "--keys", "expected KEY@FRAME, ... (such as a@200,1@900)")},
      {{"--keys=a@0"}, invalid("a@0", "--keys", keys + "'a@0'")},
      {{"--keys=a@"}, invalid("a@", "--keys", keys + "'a@'")},
      {{"--keys=@5"}, invalid("@5", "--keys", keys + "'@5'")},
      {{"--keys=a5"}, invalid("a5", "--keys", keys + "'a5'")},
      {{"--keys=ab@5"}, invalid("ab@5", "--keys", keys + "'ab@5'")},
      {{"--keys=f11@5"}, invalid("f11@5", "--keys", keys + "'f11@5'")},
      {{"--keys=f01@5"}, invalid("f01@5", "--keys", keys + "'f01@5'")},
      {{"--keys=a@+5"}, invalid("a@+5", "--keys", keys + "'a@+5'")},
      {{"--keys=a@4294967296"}, invalid("a@4294967296", "--keys", keys + "'a@4294967296'")},
      {{"--keys=a@1,,b@2"}, invalid("a@1,,b@2", "--keys", keys + "''")},
      {{"--keys=a@1,"}, invalid("a@1,", "--keys", keys + "''")},
      {{"--keys=@@1"}, invalid("@@1", "--keys", keys + "'@@1'")},
      {{"--keys=a@1,@@2"}, invalid("a@1,@@2", "--keys", keys + "'@@2'")},
      {{"--keys=,@1"}, invalid(",@1", "--keys", keys + "''")},
      {{"--settings="}, invalid("", "--settings", "expected a file name")},
      // The user's text in a message stays on its line and sends the
      // terminal no control character: C escapes, a backslash doubled.
      {{"--clock=1\n2"}, invalid("1\\n2", "--clock", clock)},
      {{"--window=\033]0;x\007x"}, invalid("\\033]0;x\\007x", "--window", window)},
      {{"--frames=\t1\r"}, invalid("\\t1\\r", "--frames", frames)},
      {{"--capture=mk\\v"}, invalid("mk\\\\v", "--capture", "expected mp4 or mkv")},
      {{"--scaling=\x7f\xc2\x9b"},  // DEL, and the C1 CSI in UTF-8
       invalid("\\177\\302\\233", "--scaling", "expected sharp, integer or nearest")},
      {{"--scaling=gr\xc3\xb6\xc3\x9f"
        "er\xff"},  // UTF-8 as it is, a stray byte not
       invalid("gr\xc3\xb6\xc3\x9f"
               "er\\377",
               "--scaling", "expected sharp, integer or nearest")},
      {{"--keys=a@1,\033@2"}, invalid("a@1,\\033@2", "--keys", keys + "'\\033@2'")},
      {{"--directory=/no/such/\n"},
       invalid("/no/such/\\n", "--directory", "No such file or directory")},
      {{"--bo\ngus"}, "juliascape: unrecognized option '--bo\\ngus'"},
      {{"--c\033=x"}, "juliascape: unrecognized option '--c\\033=x'"},
      {{"-\033"}, "juliascape: invalid option -- '\\033'"},
      {{"--frames=9", "a\tb"}, "juliascape: extra operand 'a\\tb'"},
      // The first fault is the one told, whatever follows.
      {{"--frames=0", "--bogus", "--help"}, invalid("0", "--frames", frames)},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(Shown(c.Args));
    const Outcome o = Read(c.Args);
    EXPECT_EQ(o.Line.Action, CommandLineAction::Refuse);
    // Compares the whole captured text, so a second message, a usage text or a missing line end
    // fails the row too.
    EXPECT_EQ(o.Errors, c.Line + "\n");
  }
  // The file is needed until the last row has been read. The loop uses only EXPECT, which does not
  // leave the test, so a failed row does not skip this removal.
  unlink(file.c_str());
}

// With the current directory gone, a --record name relative to it cannot
// be made absolute (nor its file made): refused with the name as given.
TEST(CommandLine, ARecordNameFromADirectoryThatIsGoneIsRefused) {
  // Remembered before the move, since getcwd cannot tell it once the current directory is gone.
  const std::string here = Here();
  // mkdtemp overwrites the six X characters in place with a unique ending, so the string must be
  // writable and afterwards holds the real name.
  std::string gone = testing::TempDir() + "scape-gone-XXXXXX";
  ASSERT_NE(mkdtemp(gone.data()), nullptr);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Linux lets a process remove the empty directory it is in. The process then has a current
  // directory without a name, and getcwd fails with "No such file or directory", the error text
  // expected below.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  // "--directory=/" is what makes the parser need an absolute name; without it a relative name is
  // kept as given. The three lines are all read before going back, as they must meet the missing
  // directory.
  const Outcome relative = Read({"--directory=/", "--record=flight.mkv"});
  const Outcome absolute = Read({"--directory=/", "--record=/tmp/flight.mkv"});
  const Outcome shown = Read({"--directory=/", "--record=fl\night.mkv"});
  // Back to a real directory before the results are checked, so that the tests that follow do not
  // run in one that is gone.
  ASSERT_EQ(chdir(here.c_str()), 0);
  // The name in this row holds a real newline, between "fl" and "ight". It must come out as a
  // backslash and an n, so that this message too stays on one line.
  EXPECT_EQ(shown.Errors, "juliascape: fl\\night.mkv: No such file or directory\n");
  EXPECT_EQ(relative.Line.Action, CommandLineAction::Refuse);
  EXPECT_EQ(relative.Errors, "juliascape: flight.mkv: No such file or directory\n");
  // An absolute name needs no current directory, so the same situation does no harm here.
  EXPECT_EQ(absolute.Line.Action, CommandLineAction::Run);
  EXPECT_EQ(absolute.Line.Options.RecordPath, "/tmp/flight.mkv");
}

}  // namespace
