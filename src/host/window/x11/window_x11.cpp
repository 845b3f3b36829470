#include "host/window/x11/window_x11.h"

#include <X11/Xatom.h>
#include <dlfcn.h>

namespace window_host {
namespace {

// The functions of the Xlib already loaded (SDL links it, or loads it as
// its X11 driver starts); none of them when there is none.
struct Xlib {
  decltype(&XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&XTranslateCoordinates) TranslateCoordinates = nullptr;
  decltype(&XMoveResizeWindow) MoveResizeWindow = nullptr;
  decltype(&XRaiseWindow) RaiseWindow = nullptr;
  decltype(&XInternAtom) InternAtom = nullptr;
  decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&XFree) Free = nullptr;
  decltype(&XFlush) Flush = nullptr;
};
Xlib X;

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool FindXlib() {
  if (X.Flush != nullptr) return true;
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return false;
  Xlib found;
  const bool all = Find(library, "XGetWindowAttributes", found.GetWindowAttributes) &&
                   Find(library, "XTranslateCoordinates", found.TranslateCoordinates) &&
                   Find(library, "XMoveResizeWindow", found.MoveResizeWindow) &&
                   Find(library, "XRaiseWindow", found.RaiseWindow) &&
                   Find(library, "XInternAtom", found.InternAtom) &&
                   Find(library, "XGetWindowProperty", found.GetWindowProperty) &&
                   Find(library, "XFree", found.Free) && Find(library, "XFlush", found.Flush);
  dlclose(library);  // the reference of whoever loaded it keeps it loaded
  if (all) X = found;
  return all;
}

// How the window came to be fullscreen, if it is.
enum class Fullscreen {
  Off,
  Asked,     // SDL asked the manager; its answer is awaited until Deadline
  Answered,  // the manager made it so
  Placed,    // placed over the display here; Windowed is where it was
};

Display* TheDisplay;  // none: no X window
Window TheWindow, Root;
int Width, Height;  // as the server last reported them
Fullscreen Mode;
ScreenArea Area, Windowed;
int64_t Deadline;

// A window manager answers within a few refreshes; one that has not
// answered in half a second is taken to be none.
constexpr int64_t AnswerNanoseconds = 500'000'000;

// An EWMH window manager, the kind that makes windows fullscreen when they
// ask, names its window on the root in _NET_SUPPORTING_WM_CHECK. One that
// has gone may leave the name behind; its silence is then waited out.
bool ManagerOnDisplay() {
  const Atom check = X.InternAtom(TheDisplay, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;  // no manager ever ran on this server
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const bool named = X.GetWindowProperty(TheDisplay, Root, check, 0, 1, False, XA_WINDOW, &type,
                                         &format, &items, &left, &data) == Success &&
                     items == 1;
  if (data != nullptr) X.Free(data);
  return named;
}

// Where the window is on the screen, and its size.
ScreenArea WhereWindowIs() {
  XWindowAttributes a{};
  if (X.GetWindowAttributes(TheDisplay, TheWindow, &a) == 0) return {};
  int x = 0, y = 0;
  Window child = None;
  X.TranslateCoordinates(TheDisplay, TheWindow, Root, 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

void MoveWindow(const ScreenArea& to) {
  X.MoveResizeWindow(TheDisplay, TheWindow, to.X, to.Y, static_cast<unsigned>(to.Width),
                     static_cast<unsigned>(to.Height));
  X.RaiseWindow(TheDisplay, TheWindow);
  X.Flush(TheDisplay);
}

}  // namespace

void WatchXWindow(Display* display, Window window) {
  ForgetXWindow();
  if (display == nullptr || !FindXlib()) return;
  XWindowAttributes a{};
  if (X.GetWindowAttributes(display, window, &a) == 0) return;
  TheDisplay = display;
  TheWindow = window;
  Root = a.root;
  Width = a.width;
  Height = a.height;
}

void ForgetXWindow() {
  TheDisplay = nullptr;
  Mode = Fullscreen::Off;
  Width = Height = 0;
}

bool OnXEvent(const XEvent& event) {
  if (TheDisplay == nullptr || event.type != ConfigureNotify ||
      event.xconfigure.window != TheWindow)
    return false;
  const bool changed = event.xconfigure.width != Width || event.xconfigure.height != Height;
  Width = event.xconfigure.width;
  Height = event.xconfigure.height;
  if (Mode == Fullscreen::Asked && Width == Area.Width && Height == Area.Height)
    Mode = Fullscreen::Answered;
  return changed;
}

bool XWindowSize(int& width, int& height) {
  if (TheDisplay == nullptr) return false;
  width = Width;
  height = Height;
  return true;
}

void XFullscreenAsked(const ScreenArea& display, int64_t now_ns) {
  if (TheDisplay == nullptr || display.Width <= 0 || display.Height <= 0) return;
  if (Mode != Fullscreen::Placed) Windowed = WhereWindowIs();
  Area = display;
  Mode = Fullscreen::Asked;
  Deadline = now_ns + AnswerNanoseconds;
  if (!ManagerOnDisplay()) SettleXFullscreen(Deadline);
}

void XFullscreenLeft() {
  if (TheDisplay != nullptr && Mode == Fullscreen::Placed && Windowed.Width > 0)
    MoveWindow(Windowed);
  Mode = Fullscreen::Off;
}

void SettleXFullscreen(int64_t now_ns) {
  if (TheDisplay == nullptr || Mode != Fullscreen::Asked || now_ns < Deadline) return;
  if (WhereWindowIs() == Area) {
    Mode = Fullscreen::Answered;
    return;
  }
  MoveWindow(Area);
  Mode = Fullscreen::Placed;
}

}  // namespace window_host
