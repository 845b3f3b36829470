// The window as the X server has it, beside what SDL makes of it: the size
// the server reports, which the picture is laid out for, and fullscreen
// where no window manager makes the window so.
//
// SDL takes a fullscreen window to have the display's size as soon as it
// asks the window manager for it; with no manager (a kiosk, a bare X
// server) nothing answers, and the window keeps its size while SDL draws
// for the display's. So the size drawn for is the one the server reports
// (its ConfigureNotify events, which SDL passes on), and a request that no
// manager answers is carried out here: the window is moved and resized over
// the display's area, and given its place back when fullscreen is left.
//
// Xlib's functions are those of the libX11 SDL itself loaded, found at run
// time, so that the programs link no Xlib; nothing here sees SDL, and every
// call does nothing without an X window.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace window_host {

// An area of the screen, in the root window's pixels.
struct ScreenArea {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// The window made and mapped on the display (SDL's), or gone.
void WatchXWindow(Display* display, Window window);
void ForgetXWindow();

// An event SDL read from the server. True when the window's size as the
// server reports it changed, so that the picture is to be drawn again.
bool OnXEvent(const XEvent& event);

// The window's size as the server last reported it; false when there is no
// X window.
bool XWindowSize(int& width, int& height);

// SDL has asked the window manager to make the window fullscreen over the
// display's area, at now_ns on the steady clock. With no manager on the
// display the window is placed there at once; otherwise the manager has
// a short while to answer (SettleXFullscreen).
void XFullscreenAsked(const ScreenArea& display, int64_t now_ns);
// Fullscreen is left: a window placed here goes back to where it was.
void XFullscreenLeft();
// Called as events are handled: a request no manager has answered in time
// is carried out.
void SettleXFullscreen(int64_t now_ns);

}  // namespace window_host
