// The window host: the platform functions over an SDL2 window.
//
// At each virtual vertical retrace the refresh just scanned is shown: the
// 320x200 picture from VgaScreen, each row in the palette the beam found
// there (beam_palette.h), scaled sharply to 4:3 and letterboxed in the
// resizable window (picture_scaling.h), the border around it in entry 0.
// Keys, and a game controller's buttons, become the PC's key bytes in the
// shared key buffer, except the machine's own: Alt+Enter and F11
// (fullscreen), F12 (screenshot) and Pause. The command line sets the
// machine up before the run.
#include <algorithm>
#include <cerrno>  // program_invocation_short_name
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include "host/options/window_settings.h"
#include "host/pc/frame_limit.h"
#include "host/pc/host_files.h"
#include "host/pc/key_buffer.h"
#include "host/pc/local_time.h"
#include "host/pc/retrace_clock.h"
#include "host/pc/unfinished_files.h"
#include "host/window/input/window_monitor_clock.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {

namespace {
WindowState TheState;
}  // namespace

WindowState& State() { return TheState; }

std::string ProgramName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    std::string name(path, static_cast<size_t>(n));
    // A binary replaced while it runs reads back with this suffix.
    constexpr std::string_view Deleted = " (deleted)";
    if (name.ends_with(Deleted)) name.resize(name.size() - Deleted.size());
    const auto slash = name.rfind('/');
    name = name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!name.empty()) return name;
  }
  return program_invocation_short_name;
}

int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace window_host

using namespace window_host;

namespace {

// ---- The virtual retrace -------------------------------------------------

using Clock = std::chrono::steady_clock;

RetraceClock Retraces;
MonitorClock Monitor;  // at the monitor's pace only (Presenting::Vsync)

bool AtMonitorPace() { return State().Settings.Present == Presenting::Vsync; }

// The steady clock in nanoseconds, as the retrace clock counts; on Linux
// it is CLOCK_MONOTONIC, which SleepUntil sleeps on.
int64_t Now() { return SteadyNow(); }

// One sleep to the retrace's absolute time: the wake-up is as close as
// the kernel's timers allow (with the timer slack cut to a microsecond in
// PlatformStartup, tens of microseconds, a line or two of the beam), and
// there is one wake-up a refresh. Sleeping in short steps near the end
// instead costs about a per cent of a core in wake-ups alone, for no
// closer a wake-up. The deadline is absolute: an early return (a signal)
// only sleeps again, a late one is not carried over to the next retrace.
void SleepUntil(int64_t deadline_ns) {
  const timespec deadline{static_cast<time_t>(deadline_ns / 1000000000),
                          static_cast<long>(deadline_ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

// At the monitor's pace: the newest finished picture shown at each of the
// monitor's refreshes that comes before the deadline, then sleeps until
// it. The retraces keep their own times whatever the monitor's are.
void SleepShowingPictures(int64_t deadline_ns) {
  if (AtMonitorPace()) {
    for (int64_t refresh; (refresh = DueMonitorRefresh(Monitor, Now())) < deadline_ns;) {
      SleepUntil(refresh);
      ++Monitor.Next;
      ShowNewestPicture();
    }
  }
  SleepUntil(deadline_ns);
}

// At the monitor's pace, a refresh point shows the newest picture when a
// refresh of the monitor has come.
void ShowPictureIfMonitorRefreshed() {
  if (!AtMonitorPace()) return;
  const int64_t now = Now();
  if (now < DueMonitorRefresh(Monitor, now)) return;
  ++Monitor.Next;
  ShowNewestPicture();
}

}  // namespace

// ---- The platform functions ----------------------------------------------

namespace {

// A standard descriptor that was closed when the program started is held
// by /dev/null, opened the other way round (stdout and stderr for reading),
// so that no file or display connection the program opens takes its number
// and receives console lines; a write to it fails with EBADF, as on a
// closed descriptor, and the credits' loss is reported.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened as the lowest free number, which is fd: the lower ones are open.
    open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

// The first failure to write a console line (errno), reported at the exit.
int ConsoleError;

}  // namespace

void PlatformStartup() {
  HoldClosedStandardDescriptors();
  InstallSignalHandlers();
  // The retraces' wake-ups as exact as the timers give them (the default
  // slack lets the kernel put them off by 50 microseconds).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Each console line shows as soon as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void SetMode13h() {
  std::fill(std::begin(VgaScreen), std::end(VgaScreen), uint8_t{0});
  State().Palette = DefaultVgaPalette();
  ResetBeamPalette(State().Beam, State().Palette);
  if (State().HostClosed) return;  // the user has closed the window: it stays closed
  if (State().Headless) return;    // no window, nothing to pace

  StartVideo();
  if (!WindowOpen()) OpenWindow();
  StartControllers();
  // The refreshes count from the switch, and showing the first one's
  // picture (all black) falls within it: what the window system takes to
  // show its first image is not added to the start-up.
  StartRetraces(Retraces, Now());
  StartMonitor(Monitor, MonitorHertz(), Now());
  Present();
  ShowNewestPicture();
}

// The recording is finished while the window still shows how far that is,
// before the credits.
void SetTextMode() {
  FinishRecording();
  StopControllers();
  StopVideo();
}

void window_host::HoldRetraceClock(int64_t held_ns) { HoldRetraces(Retraces, held_ns); }

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // Shown from the line the beam is on, as the DAC did.
  // Without a window no beam is timed: nothing shows it.
  WriteDacEntry(State().Palette, State().Beam, State().Headless ? 0 : BeamLine(Retraces, Now()),
                index, red, green, blue);
}

// Sleeps until the next retrace, shows the picture and reads the events.
// Late, it returns at once, so that a slow frame is made up by the next.
void WaitRetrace() {
  CheckBreak();
  if (State().HostClosed) return;
  bool late = false;
  if (!State().Headless) {
    const int64_t now = Now();
    const int64_t due = DueRetrace(Retraces, now);
    late = now > due;
    SleepShowingPictures(due);  // at once when late
  }
  ++Retraces.Next;
  CountRetrace(late);
  RecordRefresh();
  Present();
  PumpEvents();
  ReportFrameStats();
  CheckBreak();
}

// Called about 256 times in 50-100 ms by the heightmap generators, so it
// only reads the clock unless a retrace has passed. Then it shows the
// picture and takes the next retrace after now, without waiting.
//
// There is no display thread: the picture is shown only from here,
// WaitRetrace and a waiting ReadKeyByte, all on the program's one thread,
// between its own writes to VgaScreen and the palette. No timer or signal
// handler touches them (the SIGINT handler only sets a flag), so there is
// no data race; a present sees the memory as the program left it at that
// call, at worst a picture half drawn, as the VGA showed it.
void RefreshPoint() {
  CheckBreak();
  if (State().HostClosed || State().Headless) return;
  ShowPictureIfMonitorRefreshed();
  const int64_t passed = PassDueRetraces(Retraces, Now());
  if (passed == 0) return;
  // Writes made in refreshes passed unseen are in force from the start of
  // the one shown.
  if (passed > 1) SettleBeamPalette(State().Beam);
  Present();
  PumpEvents();
  CheckBreak();
}

bool KeyAvailable() {
  CheckBreak();
  CountFlightFrame(State().FlightFrames);
  PlayKeyScript(State().ScriptedKeys);
  PumpEvents();
  CheckBreak();
  return State().HostClosed || KeyBufferAvailable();
}

uint8_t ReadKeyByte() {
  CheckBreak();
  PumpEvents();
  CheckBreak();
  if (!KeyBufferAvailable() && WindowOpen()) {
    // While it waits the display goes on showing the picture, as it is now.
    Present();
    ShowNewestPicture();
    while (!KeyBufferAvailable() && !State().HostClosed) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 10)) {
        HandleEvent(e);
        PumpEvents();
      }
      CheckBreak();
      if (State().RepaintWanted && WindowOpen()) {
        Present();
        ShowNewestPicture();
      }
    }
  }
  // With no window (closed by the user, or never opened) no key can come:
  // the answer is Esc, so that the run ends.
  return KeyBufferAvailable() ? KeyBufferTake() : KeyByte::Escape;
}

uint16_t FileCreate(const char* name) { return HostFileCreate(name); }
uint16_t FileWriteByte(uint8_t value) { return HostFileWriteByte(value); }
uint16_t FileClose() { return HostFileClose(); }

void ConsoleWriteLine(const char* text) {
  errno = 0;
  const bool written =
      std::fputs(text, stdout) >= 0 && std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (!written && ConsoleError == 0) ConsoleError = errno != 0 ? errno : EIO;
}

void ConsoleWriteErrorLine(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A fatal end leaves the display as it is: no SDL teardown, no destructors.
// A run that ends well but could not write its credits ends as the standard
// tools do when their output is lost: one line that says so and
// MachineFaultExit, or, when the reader of a pipe has gone, silently with
// SIGPIPE's status. The run itself is not changed by it. Nor is it by a
// --record file that stopped early, which only makes the status
// IncompleteRecordExit, so that a script learns the file is not the run.
void ExitProgram(uint8_t code) {
  ReportFrameStats(true);
  FinishRecording();
  EndIfSignalled();  // one that came while the recording was being finished
  HostFileAbandon();
  RemoveUnfinishedFiles();
  if (code == 0 && ConsoleError == EPIPE) EndAsBrokenPipe();
  if (code == 0 && ConsoleError != 0) {
    const std::string line =
        ProgramName() + ": cannot write the credits: " + std::strerror(ConsoleError);
    ConsoleWriteErrorLine(line.c_str());
    code = MachineFaultExit;
  }
  if (code == 0 && RunRecordIncomplete()) code = IncompleteRecordExit;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }

void HeapFree(void* block, size_t) { std::free(block); }

// With --clock, the time set is what the program finds whenever it asks
// (once, to seed the clouds), so that a run's sky can be seen again.
TimeOfDay GetTimeOfDay() { return State().ClockSetting ? *State().ClockSetting : LocalTimeOfDay(); }

// Every x86-64 processor does floating point in hardware.
bool CoprocessorPresent() { return true; }
