// The window host's pieces, as its files share them. Only the files of
// src/host/window include this; they are the only ones that see SDL.
#pragma once

#include <SDL.h>

#include <string>

#include "host/common/beam_palette.h"
#include "host/common/default_palette.h"

namespace window_host {

// ---- The machine's state (window_host.cpp) -------------------------------

extern bool HostClosed;        // the user closed the window: the run is to end now
extern bool RepaintWanted;     // the window system lost or rescaled what it showed
extern bool ScreenshotWanted;  // F12 was pressed: save what the next present shows
extern DacPalette Palette;     // as it is now, for screenshots
extern BeamPalette Beam;       // the refresh being scanned: where each write fell

// The program's name, from its file, for the window title and messages.
std::string ProgramName();

// ---- The window and presenting (window_presenting.cpp) -------------------

// SDL's video, once; a display that shows nothing ends the run (NoWindow).
void StartVideo();
void StopVideo();
void OpenWindow();
void CloseWindow();
bool WindowOpen();
// Shows the refresh just scanned and begins the next one.
void Present();
void ToggleFullscreen();
// The renderer lost its targets (or all its textures): they are made afresh.
void ForgetTextures(bool all);
// One line on standard error and exit code 1.
[[noreturn]] void NoWindow(const char* what);
// With SCAPE_FRAME_STATS set, the retraces and pictures once a second.
void CountRetrace();
void ReportFrameStats();

// ---- The window's icon (window_icon.cpp) --------------------------------

// Gives the window the program's icon; a window without it still works.
void SetProgramIcon(SDL_Window* window);

// ---- Events (window_events.cpp) ------------------------------------------

void HandleEvent(const SDL_Event& e);
// Handles every queued event; does nothing without a window.
void PumpEvents();

// ---- Key translation (key_translation.cpp) -------------------------------

// Printable ASCII from text input into the key buffer.
void OnTextInput(const char* text);
// Key presses that give no text input, as the PC's key bytes.
void OnKeyDown(const SDL_Keysym& key);

// ---- Break and signals (break_signals.cpp) -------------------------------

void InstallSignalHandlers();
void PressCtrlBreak();
// Ends the program with "^C" and exit code 255 after a Ctrl-Break.
void CheckBreak();

// ---- Screenshots (window_screenshots.cpp) --------------------------------

// Saves the picture in the palette as it is now; a failure is reported.
void SaveScreenshotNow();

}  // namespace window_host
