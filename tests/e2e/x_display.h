// What a user does to a window and sees of it, on the X server that
// DISPLAY names. Keys and the search for windows go through xdotool, as a
// user's typing goes through the server; the close request and the picture
// need Xlib, which xdotool cannot do for us.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

using WindowId = unsigned long;  // an X window id

// Every window the process has (by the _NET_WM_PID the window carries),
// mapped or not.
std::vector<WindowId> WindowsOfProcess(pid_t pid);

// The process's windows once one of them is shown; empty if none is shown
// within the timeout.
std::vector<WindowId> WaitForShownWindows(pid_t pid, std::chrono::milliseconds timeout);

std::string WindowTitle(WindowId window);

// Gives the window the keyboard focus and presses and releases the keys
// (xdotool key names, "ctrl+Pause" for a chord) one after another, delay
// apart. False when xdotool fails.
bool TypeKeys(WindowId window, const std::vector<std::string>& keys,
              std::chrono::milliseconds delay = std::chrono::milliseconds(60));

// Gives the window the keyboard focus, as a click would.
bool FocusWindow(WindowId window);

// Resizes the window, as a window manager would, and waits until it is done.
bool ResizeWindow(WindowId window, int width, int height);

// Asks the window to close the way a window manager's close button does:
// a WM_DELETE_WINDOW message. False when the window does not take part in
// that protocol (a window manager would then kill the client) or cannot be
// reached.
bool RequestClose(WindowId window);

// The window's pixels as the server shows them, row by row; empty when the
// window cannot be read.
std::vector<uint32_t> CaptureWindow(WindowId window);

// An icon a window gives the window manager (_NET_WM_ICON): its pixels as
// 0xAARRGGBB, rows one after another.
struct WindowIconImage {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Argb;
};

// The window's icons, in the order it gives them; empty when it has none.
std::vector<WindowIconImage> WindowIcons(WindowId window);

// Counts the top-level windows that the server's clients make from now on
// (the end-to-end tests run one at a time, so they are the program's).
class WindowCreations {
 public:
  WindowCreations();
  ~WindowCreations();
  WindowCreations(const WindowCreations&) = delete;
  WindowCreations& operator=(const WindowCreations&) = delete;
  // -1 when the server cannot be watched.
  int Count();

 private:
  void* display_;  // the connection it watches on
  int count_ = 0;
};

struct WindowSize {
  int Width = 0, Height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The size of the server's default screen.
WindowSize ScreenSize();

// The window's size as the server has it; 0 x 0 when it cannot be read.
WindowSize SizeOfWindow(WindowId window);

// Where a window is on the screen, and its size.
struct WindowPlace {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const WindowPlace&) const = default;
};
WindowPlace PlaceOfWindow(WindowId window);

// The root window of the default screen: CaptureWindow of it is the whole
// screen as it shows.
WindowId ScreenRoot();

// Resizes the window as a window manager would, and waits until it has
// the size. False when it did not get it.
bool ResizeWindow(WindowId window, WindowSize size);

// The requests windows send a window manager to be made fullscreen (a
// _NET_WM_STATE message adding _NET_WM_STATE_FULLSCREEN), from the moment
// it is made: with no window manager, as under Xvfb, they are what there
// is to see of it.
class FullscreenRequests {
 public:
  FullscreenRequests();
  ~FullscreenRequests();
  FullscreenRequests(const FullscreenRequests&) = delete;
  FullscreenRequests& operator=(const FullscreenRequests&) = delete;
  // Whether the window has asked so far.
  bool Asked(WindowId window);

 private:
  struct Connection;
  Connection* connection_;
};

// A window manager of the test's own, on the display DISPLAY names while
// it is made, that maps every window asked for and grants nothing else: no
// move, no resize, no fullscreen. It names itself on the root as EWMH
// managers do, and keeps the places windows asked to be given.
class StubbornWindowManager {
 public:
  StubbornWindowManager();
  ~StubbornWindowManager();
  StubbornWindowManager(const StubbornWindowManager&) = delete;
  StubbornWindowManager& operator=(const StubbornWindowManager&) = delete;
  bool Running() const;  // false: the display could not be managed
  // Every place the window asked for so far (its ConfigureRequests, with
  // what they left out as the window was).
  std::vector<WindowPlace> Asked(WindowId window);

 private:
  struct Manager;
  Manager* manager_;
};

// The least size the window asks its window manager for; 0 x 0 when it
// asks none.
WindowSize MinimumSizeOf(WindowId window);

// Lays a window of our own over the whole of it for a moment, then takes
// it away, so that the window is exposed and must draw its picture again.
bool CoverAndUncover(WindowId window, std::chrono::milliseconds covered);
