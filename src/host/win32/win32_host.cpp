// The Win32 host: the platform functions over a window of Windows' own.
//
// At each virtual vertical retrace the refresh just scanned is shown: the
// 320x200 picture from VgaScreen, each row in the palette the beam found
// there, scaled by the same code as the Linux window's (picture_scaling.h)
// into a DIB section and copied to the window. Keys become the PC's key
// bytes in the shared key buffer, but the machine's own: Alt+Enter and F11
// (fullscreen), F12 (screenshot), Shift+F12 (recording, which this build
// has not got) and Pause. The retraces fall on absolute deadlines of the
// retrace clock, waited for on a high-resolution waitable timer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/pc/host_files.h"
#include "host/pc/key_buffer.h"
#include "host/pc/local_time.h"
#include "host/pc/retrace_clock.h"
#include "host/pc/windows_text.h"
#include "host/win32/win32_host.h"
#include "platform.h"

namespace win32_host {

namespace {
Win32State TheState;
RetraceClock Retraces;
}  // namespace

Win32State& State() { return TheState; }

std::string ProgramName() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  name = name.substr(
      name.find_last_of(L"\\/") == std::wstring::npos ? 0 : name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
    name.resize(name.size() - 4);
  return name.empty() ? std::string("juliascape") : Utf8Text(name);
}

int64_t SteadyNow() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Seconds and the rest apart, so that the product never overflows.
  return now.QuadPart / frequency * 1'000'000'000 +
         now.QuadPart % frequency * 1'000'000'000 / frequency;
}

void HoldRetraceClock(int64_t held_ns) { HoldRetraces(Retraces, held_ns); }

}  // namespace win32_host

using namespace win32_host;

namespace {

// Windows 10 1803's flag, which mingw's headers do not name yet.
constexpr DWORD HighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

// The retraces' timer: high resolution where Windows has it (Windows 10
// 1803 on), else an ordinary one, finer with timeBeginPeriod.
HANDLE RetraceTimer() {
  static const HANDLE timer = [] {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS);
    if (t == nullptr) t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return t;
  }();
  return timer;
}

// Sleeps to the retrace's absolute time on the performance counter, the
// window's messages handled meanwhile. The timer is set to the system
// time that deadline falls at (an absolute due time), taken afresh from
// both clocks each time: a late wake-up is not carried over to the next
// retrace, as a relative wait of one refresh would carry it (under Wine a
// relative 14.27 ms gave 16.4 ms a frame).
void SleepUntil(int64_t deadline_ns) {
  for (;;) {
    const int64_t left = deadline_ns - SteadyNow();
    if (left <= 0) return;
    FILETIME now_ft;
    GetSystemTimePreciseAsFileTime(&now_ft);
    ULARGE_INTEGER now;
    now.LowPart = now_ft.dwLowDateTime;
    now.HighPart = now_ft.dwHighDateTime;
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(now.QuadPart) + left / 100;  // 100 ns units
    if (RetraceTimer() == nullptr ||
        !SetWaitableTimer(RetraceTimer(), &due, 0, nullptr, nullptr, FALSE)) {
      Sleep(static_cast<DWORD>(left / 1'000'000));
      return;
    }
    if (WaitForHandleOrMessage(RetraceTimer(), INFINITE)) return;
  }
}

bool Windowed() { return !State().Headless && !State().HostClosed; }

// With SCAPE_FRAME_STATS set, a line a second on standard error as the
// Linux window writes it: the performance counter in seconds, the
// retraces waited for, the pictures drawn and the retraces come to late,
// so that tests time the program by its own clock.
struct FrameStats {
  bool On = std::getenv("SCAPE_FRAME_STATS") != nullptr;
  long long Retraces = 0, Pictures = 0, Late = 0;
  int64_t NextReport = 0;
};
FrameStats Stats;

void ReportFrameStats(bool now_anyway) {
  if (!Stats.On) return;
  const int64_t now = SteadyNow();
  if (now < Stats.NextReport && !now_anyway) return;
  Stats.NextReport = now + 1'000'000'000;
  char line[160];
  std::snprintf(line, sizeof line,
                "frame stats: clock %.6f s, %lld retraces, %lld pictures, %lld late",
                static_cast<double>(now) / 1e9, Stats.Retraces, Stats.Pictures, Stats.Late);
  ConsoleWriteErrorLine(line);
}

}  // namespace

void PlatformStartup() {
  // Messages from the C runtime (an abort) go nowhere a user would not see.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void SetMode13h() {
  std::fill(std::begin(VgaScreen), std::end(VgaScreen), uint8_t{0});
  State().Palette = DefaultVgaPalette();
  ResetBeamPalette(State().Beam, State().Palette);
  if (!Windowed()) return;
  if (State().Window == nullptr) OpenWindow();
  StartControllers();
  StartRetraces(Retraces, SteadyNow());
  Present();
}

void SetTextMode() {
  if (State().Window != nullptr) CloseWindow();
}

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  WriteDacEntry(State().Palette, State().Beam, Windowed() ? BeamLine(Retraces, SteadyNow()) : 0,
                index, red, green, blue);
}

void WaitRetrace() {
  CheckBreak();
  if (State().HostClosed) return;
  if (!State().Headless) {
    const int64_t now = SteadyNow();
    const int64_t due = DueRetrace(Retraces, now);
    Stats.Late += now > due;
    SleepUntil(due);
  }
  ++Retraces.Next;
  ++Stats.Retraces;
  Present();
  Stats.Pictures += State().Window != nullptr;
  PumpMessages();
  ReportFrameStats(false);
  CheckBreak();
}

void RefreshPoint() {
  CheckBreak();
  if (!Windowed()) return;
  const int64_t passed = PassDueRetraces(Retraces, SteadyNow());
  if (passed == 0) return;
  if (passed > 1) SettleBeamPalette(State().Beam);
  Present();
  PumpMessages();
  CheckBreak();
}

bool KeyAvailable() {
  CheckBreak();
  CountFlightFrame(State().FlightFrames);
  PlayKeyScript(State().ScriptedKeys);
  PumpMessages();
  CheckBreak();
  return State().HostClosed || KeyBufferAvailable();
}

uint8_t ReadKeyByte() {
  CheckBreak();
  PumpMessages();
  if (!KeyBufferAvailable() && State().Window != nullptr) {
    Present();
    while (!KeyBufferAvailable() && !State().HostClosed) {
      WaitForHandleOrMessage(nullptr, 20);
      CheckBreak();
      if (State().RepaintWanted && State().Window != nullptr) Present();
    }
  }
  // No window (closed, or never opened): no key can come, and Esc ends the
  // run.
  return KeyBufferAvailable() ? KeyBufferTake() : KeyByte::Escape;
}

uint16_t FileCreate(const char* name) { return HostFileCreate(name); }
uint16_t FileWriteByte(uint8_t value) { return HostFileWriteByte(value); }
uint16_t FileClose() { return HostFileClose(); }

void ConsoleWriteLine(const char* text) { WriteOutputLine(text, false); }
void ConsoleWriteErrorLine(const char* text) { WriteOutputLine(text, true); }

// A fatal end leaves everything as it is, but the dump file's temporary
// file, which goes. A run that ended well shows its credits in a window of
// their own when no console shows them.
void ExitProgram(uint8_t code) {
  ReportFrameStats(true);
  HostFileAbandon();
  if (code == 0 && !State().HostClosed) ShowCreditsWindowIfNoConsole();
  ExitProcess(code);
}

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }

void HeapFree(void* block, size_t) { std::free(block); }

TimeOfDay GetTimeOfDay() { return State().ClockSetting ? *State().ClockSetting : LocalTimeOfDay(); }

bool CoprocessorPresent() { return true; }
