// The window host's pieces, as its files share them. Only the files of
// src/host/window include this; they are the only ones that see SDL. Their
// mutable state is one struct (window_state.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/pc/pc_keyboard.h"
#include "host/picture/picture_scaling.h"
#include "host/window/input/window_controller.h"
#include "host/window/window_state.h"
#include "platform.h"

namespace window_host {

// ---- The machine (window_host.cpp) ---------------------------------------

// The program's name, from its file, for the window title and messages.
std::string ProgramName();

// The exit code when the machine fails a run: no window can be had, the
// display is lost during the run, or the credits cannot be written.
constexpr uint8_t MachineFaultExit = 1;
// The exit code of a run that ended well but whose --record file does not
// hold all of it (it stopped by itself: a full disk, a failed write).
constexpr uint8_t IncompleteRecordExit = 1;

// The steady clock in nanoseconds, as the retrace clock counts it.
int64_t SteadyNow();
// The machine was paused for held_ns: no refresh passed meanwhile.
void HoldRetraceClock(int64_t held_ns);

// ---- The machine's setup (window_setup.cpp) ------------------------------

// A file's name as the user finds it: in the directory given on the command
// line, if one was; the program works in that directory.
std::string FilePath(const std::string& name);

// ---- The window's life (window_life.cpp) --------------------------------

// SDL's video, once; a display that cannot be opened, or that shows
// nothing, ends the run (NoDisplay).
void StartVideo();
void StopVideo();
void OpenWindow();
void CloseWindow();
bool WindowOpen();
// The monitor's refreshes a second, as the display tells them (0: not told).
int MonitorHertz();
void ToggleFullscreen();
void SetWindowTitle(const std::string& title);
// The window (none: nullptr), its renderer (none: the window's surface is
// drawn on) and what the renderer can do.
SDL_Window* ShownWindow();
SDL_Renderer* WindowRenderer();
const SDL_RendererInfo& WindowRendererInfo();
// No render target to be had: the window is drawn through its surface from
// now on.
void DropWindowRenderer();

// ---- Presenting (window_presenting.cpp) ----------------------------------

// Shows the refresh just scanned and begins the next one; at the monitor's
// pace (Presenting::Vsync) it is kept as the newest finished instead.
void Present();
// At the monitor's pace: shows the newest finished refresh, if it is not
// shown yet or the window system lost it.
void ShowNewestPicture();
// The renderer lost its targets (or all its textures): they are made afresh.
void ForgetTextures(bool all);
// The window closes: every texture and surface of the drawing goes, and
// what the window showed is forgotten.
void ForgetDrawing();
// Draws the picture as it is now again, with the notice given just now
// over it (ShownNotice), so that a notice shows at once even where no
// refresh follows (a recording being finished at the end).
void ShowNoticeNow();

// ---- The output's look (window_output.cpp) --------------------------------

// Plans the drawing of an output of the given size in the settings' look:
// true when it was planned anew (another size), so that what the output
// holds is to be forgotten.
bool PlanOutputDrawing(int width, int height);
// Draws the refresh into the output as planned, as DrawRefresh does: only
// what changed since shown, the rows drawn appended to changed.
void DrawOutput(const BeamPalette& beam, const uint8_t* screen, uint32_t* output, size_t pitch,
                ShownPicture& shown, std::vector<OutputRows>& changed);
// The whole output as planned last, drawn afresh into output (width x
// height words, no notice); false when nothing was planned yet.
bool DrawOutputCopy(const BeamPalette& beam, const uint8_t* screen, std::vector<uint32_t>& output,
                    int& width, int& height);
// The window's drawing is forgotten: the next is planned anew.
void ForgetOutputPlan();

// ---- Frame statistics (window_frame_stats.cpp) ---------------------------

// With SCAPE_FRAME_STATS set, the retraces and pictures once a second
// (and once more when the run ends, now_anyway), and each pause's span on
// the same steady clock, so that tests time the program by its own clock.
// A retrace is late when the program waits for it only after it was due:
// a VGA would have shown the frame a refresh later, as a dropped frame.
void CountRetrace(bool late);
void CountPicture();
void ReportFrameStats(bool now_anyway = false);
void ReportHeldClock(int64_t from_ns, int64_t to_ns);

// ---- The window's icon (window_icon.cpp) --------------------------------

// Gives the window the program's icon; a window without it still works.
void SetProgramIcon(SDL_Window* window);

// ---- The display (window_display.cpp) ------------------------------------

// Before SDL's video starts: SDL is asked only for a display the
// environment names; none named, or no descriptors left to reach one, ends
// the run (NoDisplay).
void ChooseVideoDriver();
// A display lost (the X server gone) ends the run at once; called before
// and after SDL's video starts.
void WatchForLostDisplay();
// Each ends the run with one line on standard error and MachineFaultExit:
// the display cannot be opened, or a window cannot be had on it (what
// failed, unless SDL says).
[[noreturn]] void NoDisplay();
[[noreturn]] void NoWindow(const char* what);
// The window as the display's server has it (x11/window_x11.h), from the
// moment it is shown. Fullscreen asked or left: where no window manager
// makes the window fullscreen, it is made so here, at once or once the
// manager has not answered in a short while (SettleFullscreen, as events
// are handled). The size drawn for is the one the server reports (false:
// not told).
void WatchWindowOnDisplay();
void FullscreenAsked(bool fullscreen);
void OnDisplayEvent(const SDL_SysWMmsg& message);
void SettleFullscreen();
bool SizeOnDisplay(int& width, int& height);

// ---- Events (window_events.cpp) ------------------------------------------

// Pause, as the PC's Pause key: HandleEvent holds the program inside it
// until the next key press, which is not passed on.
void HandleEvent(const SDL_Event& e);
// Handles every queued event; does nothing without a window.
void PumpEvents();

// ---- The title (window_title.cpp) ----------------------------------------

// The program's name, with a notice for about two seconds ("saved
// juliascape-0001.png") and the pause. The notice shows over the picture
// too, at once and for the same time, and so does "paused" as the pause
// begins.
void ShowTitleNotice(const std::string& notice);
void ShowPausedTitle(bool paused);
// Lets a notice go once its time is up; called as events are handled.
void UpdateTitle();
// The notice to draw over the picture now; empty: none.
const std::string& ShownNotice();

// ---- Keys (window_keys.cpp) -------------------------------

// Printable ASCII from text input into the key buffer.
void OnTextInput(const char* text);
// A key press as the PC's key bytes: true when the text input the press
// brings is not to be taken (the table gave its bytes).
bool OnKeyDown(const SDL_Keysym& key);
// A key released: Alt gives the character code typed on the keypad.
void OnKeyUp(const SDL_Keysym& key);
// Whether the press is one of the machine's own keys (F11, Alt+Enter,
// F12, Shift+F12), which never reach the program.
MachineKey WindowMachineKey(const SDL_Keysym& key);

// ---- Break and signals (window_signals.cpp) -------------------------------

void InstallSignalHandlers();
void PressCtrlBreak();
// Ends the program with "^C" and exit code 255 after a Ctrl-Break.
void CheckBreak();
// While a recording is under way, a fatal signal is only noted.
void HoldFatalSignals(bool holding);
// The fatal signal noted while they are held, or 0.
int HeldFatalSignal();
// A fatal signal noted: the recording is finished, and the program ends as
// the signal would have ended it. Called by CheckBreak and ExitProgram.
void EndIfSignalled();
// Ends the program as SIGPIPE's default action does (it is ignored while
// the program runs).
[[noreturn]] void EndAsBrokenPipe();

// ---- Screenshots (window_screenshots.cpp) --------------------------------

// Saves the picture in the palette as it is now; a failure is reported.
void SaveScreenshotNow();

// ---- Recordings (window_recording.cpp) ----------------------------------

// --record: starts recording into the named file from the next refresh,
// the file made at path (the name made absolute); empty, or the one line
// that says why it cannot be (the file exists, an unknown extension, a
// directory that cannot be written).
std::string StartRecording(const std::string& name, const std::string& path);
// Shift+F12: starts a recording into the first free juliascape-NNNN.mp4
// (or .mkv, as --capture says), or stops the one under way; told in the
// title and on standard error. During --record's recording it starts
// nothing and says so.
void ToggleRecording();
// A refresh ends: the picture and the palette as they are now are its frame.
void RecordRefresh();
// Finishes the recording under way, if any; on every way the run ends.
void FinishRecording();
// The recording's frames handed over and given to the file so far, for the
// frame statistics; false when none is under way.
bool RecordingProgress(int64_t& handed, int64_t& written);
// --record's file stopped before the run's end (its line was told then).
bool RunRecordIncomplete();

}  // namespace window_host
