// What the end-to-end tests share: the programs, the timing of a run, a
// display to run on, a directory per run, the engine's own Julia map.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/x_display.h"

using namespace std::chrono_literals;

constexpr const char* JuliascapePath = JULIASCAPE_PATH;
constexpr const char* MandelscapePath = MANDELSCAPE_PATH;
// Where the build made the programs' icons (NAME-SIZE.png).
constexpr const char* IconDirectory = ICON_DIRECTORY;

// The heightmap takes under half a second, then the wait screen's fades
// take 127 refreshes at 70 Hz (1.8 s): by 3.5 s after the start the flight
// has surely begun, and at 1 s the wait screen is surely showing.
constexpr auto InFlight = 3500ms;
constexpr auto OnWaitScreen = 1000ms;

// Far beyond any run here (5 s at the most): only a program that hangs
// reaches it.
constexpr auto RunLimit = 15s;
constexpr auto WindowLimit = 10s;

// A closed window or a break ends the run within about half a second; the
// checks allow three times that, so that a busy machine does not fail them.
constexpr double PromptEndSeconds = 1.5;

// The refresh of the 320x200 mode: 70.086 Hz.
constexpr double RefreshSeconds = 800.0 * 449.0 / 25'175'000.0;

bool HaveDisplay();

#define SKIP_WITHOUT_DISPLAY()                                                              \
  if (!HaveDisplay())                                                                       \
  GTEST_SKIP() << "DISPLAY is not set: these tests open real windows and need an X server " \
                  "(make test runs them under xvfb-run)"

// An X server of the test's own, on a display number of its choosing, with
// one screen of the given size and no window manager: for a test that
// kills it, or that needs a screen of a size it knows.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& screen = "1024x768x24");
  const std::string& Name() const { return name_; }  // empty if it did not start
  void Kill(int signal_number);

 private:
  ChildProcess server_;
  std::string name_;
};

// DISPLAY names another display for this test process (and the programs
// and tools it starts) while it lives.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::string& name);
  ~ScopedDisplay();
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;

 private:
  std::string earlier_;
  bool had_ = false;
};

// A fresh directory for one run, removed with everything in it afterwards.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The Julia heightmap as the engine computes it in this process.
const std::vector<uint8_t>& JuliaMap();

// The credits as the engine writes them to its console, one string with a
// newline after each line.
const std::string& EngineCredits();

// A run that ended as Esc ends it: exit code 0, the seven credit lines on
// standard output, and on standard error what is expected there (nothing,
// unless the run was told to report something).
void ExpectCreditsAndSuccess(const ChildExit& r, const std::string& errors = "");
// The same with another exit code: a run that went to its end, the credits
// printed, whose status says something else went wrong.
void ExpectCreditsAndExit(const ChildExit& r, int exit_code, const std::string& errors = "");

// The one window of the program, once it is shown; 0 when none came.
WindowId ShownWindow(const ChildProcess& child);

// The end of a run: the credits come only once the window has gone, and
// then the program exits. SecondsToExit counts from since.
ChildExit EndOfRun(ChildProcess& child, SteadyClock::time_point since);

// The lines a program run with SCAPE_FRAME_STATS set writes each second.
struct FrameStats {
  double Clock;  // the steady clock, in seconds: the same as this process's
  long long Retraces;
};
std::vector<FrameStats> ParseFrameStats(const std::string& text);
// The text without those lines.
std::string WithoutFrameStats(const std::string& text);

// How many pixels differ, and where the first and last are (width pixels a
// row): a band or an offset shows as a block of them. Empty when none do.
std::string Differences(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& expected,
                        int width);

// Each frame's MD5 as ffmpeg decodes the video at path to 8-bit RGB, in
// order; empty (and a test failure) when the file does not decode cleanly.
std::vector<std::string> FrameHashes(const std::string& path);
