// The real programs' command line: help and version, bad input refused
// before any window or file, --frames ending the flight and --directory
// taking the files.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "test_support.h"

namespace {

ChildExit RunIn(const TempDirectory& dir, std::vector<std::string> argv) {
  ChildProcess child(argv, dir.Path());
  return child.Wait(RunLimit);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndStartNothing) {
  SKIP_WITHOUT_DISPLAY();
  for (const auto& [program, name] :
       {std::pair{JuliascapePath, "juliascape"}, std::pair{MandelscapePath, "mandelscape"}}) {
    TempDirectory dir;
    WindowCreations windows;
    const ChildExit help = RunIn(dir, {program, "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Stdout.rfind(std::string("Usage: ") + name + " [OPTION]...\n", 0), 0u)
        << help.Stdout;
    EXPECT_NE(help.Stdout.find("--frames=N"), std::string::npos);
    EXPECT_EQ(help.Stderr, "");
    const ChildExit version = RunIn(dir, {program, "--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.StdoutLines.size(), 1u);
    EXPECT_EQ(version.Stdout.rfind(std::string(name) + " ", 0), 0u) << version.Stdout;
    EXPECT_EQ(version.Stderr, "");
    // -h is --help.
    const ChildExit h = RunIn(dir, {program, "-h"});
    EXPECT_EQ(h.ExitCode, 0);
    EXPECT_EQ(h.Stdout, help.Stdout);
    EXPECT_EQ(windows.Count(), 0);
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{});
  }
}

// Each refused with one line naming the option and the fault, the program's
// own name in "Try ...", exit code 2: before any window opens and before
// julia.8rw is written, in the current directory or the one given.
TEST(CommandLine, BadInputIsRefusedBeforeAnyWindowOrFile) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* Program;
    std::vector<std::string> Args;
    std::string Line;
  };
  TempDirectory elsewhere;
  const Case cases[] = {
      {JuliascapePath, {"--bogus"}, "juliascape: unrecognized option '--bogus'"},
      {MandelscapePath, {"--bogus"}, "mandelscape: unrecognized option '--bogus'"},
      {JuliascapePath, {"--window"}, "juliascape: option '--window' requires an argument"},
      {JuliascapePath,
       {"--window=0x0"},
       "juliascape: invalid argument '0x0' for '--window': expected WIDTHxHEIGHT, each from 1 "
       "to 16384"},
      {JuliascapePath,
       {"--clock=25:00:00.00"},
       "juliascape: invalid argument '25:00:00.00' for '--clock': expected HH:MM:SS.hh, from "
       "00:00:00.00 to 23:59:59.99"},
      {JuliascapePath,
       {"--directory=" + elsewhere.Path(), "--frames=-1"},
       "juliascape: invalid argument '-1' for '--frames': expected a number of frames from 1 to "
       "4294967295"},
      {JuliascapePath,
       {"--directory=" + elsewhere.File("gone")},
       "juliascape: invalid argument '" + elsewhere.File("gone") +
           "' for '--directory': No such file or directory"},
      {MandelscapePath,
       {"--scaling=blurry"},
       "mandelscape: invalid argument 'blurry' for '--scaling': expected sharp, integer or "
       "nearest"},
      {JuliascapePath, {"--fullscreen", "now"}, "juliascape: extra operand 'now'"},
      {MandelscapePath,
       {"--capture=avi"},
       "mandelscape: invalid argument 'avi' for '--capture': expected mp4 or mkv"},
      // The user's text stays on its line, and no control character
      // reaches the terminal.
      {JuliascapePath,
       {"--clock=1\n2"},
       "juliascape: invalid argument '1\\n2' for '--clock': expected HH:MM:SS.hh, from "
       "00:00:00.00 to 23:59:59.99"},
      {JuliascapePath,
       {"--window=\033]0;x\007x"},
       "juliascape: invalid argument '\\033]0;x\\007x' for '--window': expected WIDTHxHEIGHT, "
       "each from 1 to 16384"},
      {MandelscapePath, {"--bo\ngus"}, "mandelscape: unrecognized option '--bo\\ngus'"},
      {JuliascapePath,
       {"--keys=@@1"},
       "juliascape: invalid argument '@@1' for '--keys': expected KEY@FRAME, ... (such as "
       "a@200,1@900), not '@@1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    TempDirectory dir;
    WindowCreations windows;
    std::vector<std::string> argv{c.Program};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const ChildExit r = RunIn(dir, argv);
    const std::string name = c.Program == JuliascapePath ? "juliascape" : "mandelscape";
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stderr, c.Line + "\nTry '" + name + " --help'.\n");
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(windows.Count(), 0) << "a window was made";
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{});
    EXPECT_EQ(ListDirectory(elsewhere.Path()), std::vector<std::string>{});
  }
}

// --frames=N: Esc after the N-th frame of the flight, as if typed; the run
// ends as after Esc, with the credits and exit code 0. A hundred and forty
// frames more are a hundred and forty retraces more, as the program counts
// them, and take at least two seconds more at 70.086 frames a second.
TEST(CommandLine, FramesEndsTheFlightWithTheCreditsAfterThatManyFrames) {
  SKIP_WITHOUT_DISPLAY();
  long long retraces[2] = {};
  const int frames[2] = {1, 141};
  for (int i = 0; i < 2; ++i) {
    TempDirectory dir;
    WindowCreations windows;
    ChildProcess child(
        {"env", "SCAPE_FRAME_STATS=1", JuliascapePath, "--frames=" + std::to_string(frames[i])},
        dir.Path());
    ChildExit r = EndOfRun(child, child.Started());
    const std::vector<FrameStats> stats = ParseFrameStats(r.Stderr);
    ASSERT_FALSE(stats.empty()) << r.Stderr;
    retraces[i] = stats.back().Retraces;  // the line at the end of the run
    r.Stderr = WithoutFrameStats(r.Stderr);
    ExpectCreditsAndSuccess(r);
    EXPECT_EQ(windows.Count(), 1) << "the watch on the window's making does not work";
    EXPECT_GE(r.SecondsToExit, (FirstFlightRetrace - 2 + frames[i]) * RefreshSeconds);
  }
  EXPECT_EQ(retraces[1] - retraces[0], 140);
}

// --directory: julia.8rw goes there, nothing into the current directory.
TEST(CommandLine, DirectoryTakesTheProgramsFiles) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory here, there;
  ChildProcess child({JuliascapePath, "--directory", there.Path(), "--frames=1"}, here.Path());
  ExpectCreditsAndSuccess(child.Wait(RunLimit));
  EXPECT_EQ(ListDirectory(here.Path()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(there.Path()), std::vector<std::string>{"julia.8rw"});
  EXPECT_TRUE(ReadFileBytes(there.File("julia.8rw")) == JuliaMap());
}

}  // namespace
