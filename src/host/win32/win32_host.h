// The Win32 host's pieces, as its files share them: the platform functions
// over a window of Windows' own (Debian has no SDL2 for Windows). Only the
// files of src/host/win32 include this; they are the only ones that see
// <windows.h>'s window calls. Their mutable state is one struct, reached
// through State().
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/options/window_key_script.h"
#include "host/options/window_settings.h"
#include "host/pc/beam_palette.h"
#include "host/pc/default_palette.h"
#include "host/pc/frame_limit.h"
#include "host/picture/screenshot.h"
#include "platform.h"

namespace win32_host {

struct Win32State {
  // ---- The setup (win32_setup.cpp), from the command line ----
  window_host::WindowSettings Settings;
  ScreenshotSize Screenshots = ScreenshotSize::Enlarged;
  std::optional<TimeOfDay> ClockSetting;
  FrameLimit FlightFrames;
  KeyScript ScriptedKeys;
  bool Headless = false;       // no window, no pacing
  std::string FilesDirectory;  // --directory as messages show it; empty: the current one

  // ---- The run ----
  HWND Window = nullptr;
  bool HostClosed = false;        // the user closed the window: the run ends now
  bool RepaintWanted = false;     // the window must be drawn again whole
  bool ScreenshotWanted = false;  // F12: saved as the next picture is shown
  bool BreakPressed = false;      // Ctrl+Break: the run ends at the next check
  bool EverShown = false;         // the window was opened in this run
  DacPalette Palette{};
  BeamPalette Beam;
};

Win32State& State();

// The exit code when the machine fails a run (no window can be had).
constexpr uint8_t MachineFaultExit = 1;

// The program's name, from its file, without ".exe".
std::string ProgramName();

// The performance counter in nanoseconds, the retrace clock's time.
int64_t SteadyNow();

// ---- The window (win32_window.cpp) ----
void OpenWindow();
void CloseWindow();
// Handles every message waiting; does nothing without a window.
void PumpMessages();
// Waits until a message comes or the handle is signalled (at most
// timeout_ms); true when the handle was. Messages are handled.
bool WaitForHandleOrMessage(HANDLE handle, DWORD timeout_ms);
void ToggleFullscreen();
// The title: the program's name, a notice for two seconds, "paused".
void ShowTitleNotice(const std::string& notice);
void UpdateTitle();
// Ctrl+Break's "^C" and exit code 255, when it was pressed.
void CheckBreak();
// The machine was paused for held_ns: the retraces come that much later.
void HoldRetraceClock(int64_t held_ns);

// ---- Keys (win32_keys.cpp) ----
// A keyboard message as the PC's key bytes; the machine's own keys
// (fullscreen, screenshot, recording, Pause) act here and go no further.
void OnKeyMessage(UINT message, WPARAM wparam, LPARAM lparam);
// While paused, the key press that ends the pause.
bool IsPauseEndingKey(UINT message, WPARAM wparam, LPARAM lparam);

// ---- Presenting (win32_presenting.cpp) ----
// Draws the refresh just scanned into the window and begins the next.
void Present();
// Draws what the window shows again, whole (it was exposed or resized).
void Repaint(HDC dc);
void ForgetDrawing();
// The whole output as drawn last, afresh into output (width x height
// words); false when nothing was drawn yet.
bool DrawOutputCopy(std::vector<uint32_t>& output, int& width, int& height);

// ---- The console and the credits (win32_console.cpp) ----
// Lines for the console the program was started from, or, with none, for
// the credits' own window, shown as the run ends (ShowCreditsWindow).
void WriteOutputLine(const char* text, bool error);
void ShowCreditsWindowIfNoConsole();

// ---- Screenshots (win32_screenshots.cpp) ----
void SaveScreenshotNow();

// ---- Game controllers (win32_controller.cpp) ----
// XInput's controllers, polled as messages are; none without XInput.
void StartControllers();
void PollControllers();

}  // namespace win32_host
