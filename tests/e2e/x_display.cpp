#include "e2e/x_display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "e2e/child_process.h"

namespace {

using namespace std::chrono_literals;

constexpr auto XdotoolLimit = 10s;

std::vector<WindowId> ParseWindowIds(const std::vector<std::string>& lines) {
  std::vector<WindowId> ids;
  for (const std::string& line : lines)
    if (!line.empty()) ids.push_back(std::stoul(line));
  return ids;
}

// A connection of our own to the server. An X error (the window has gone
// meanwhile) must fail the call, not end the test program as Xlib's
// default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

// A server busy with a loaded machine's clients can refuse a connection
// now and then; it is tried again for a while before a test is told that
// there is no display.
constexpr auto ConnectionPatience = 5s;

DisplayConnection OpenDisplay() {
  XSetErrorHandler(IgnoreXError);
  const auto deadline = std::chrono::steady_clock::now() + ConnectionPatience;
  Display* display = XOpenDisplay(nullptr);
  while (display == nullptr && std::getenv("DISPLAY") != nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    display = XOpenDisplay(nullptr);
  }
  return DisplayConnection(display);
}

bool Speaks(Display* display, Window window, Atom protocol) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  const bool found = std::find(protocols, protocols + count, protocol) != protocols + count;
  XFree(protocols);
  return found;
}

}  // namespace

std::vector<WindowId> WindowsOfProcess(pid_t pid) {
  // xdotool exits with 1 when nothing matches: that is an empty answer.
  const ChildExit r = RunCommand({"xdotool", "search", "--pid", std::to_string(pid)}, XdotoolLimit);
  return ParseWindowIds(r.StdoutLines);
}

std::vector<WindowId> WaitForShownWindows(pid_t pid, std::chrono::milliseconds timeout) {
  const ChildExit r = RunCommand(
      {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, timeout);
  if (r.TimedOut || r.ExitCode != 0) return {};
  return ParseWindowIds(r.StdoutLines);
}

std::string WindowTitle(WindowId window) {
  const ChildExit r =
      RunCommand({"xdotool", "getwindowname", std::to_string(window)}, XdotoolLimit);
  return r.StdoutLines.empty() ? std::string() : r.StdoutLines[0];
}

bool TypeKeys(WindowId window, const std::vector<std::string>& keys,
              std::chrono::milliseconds delay) {
  // Focus first, then type with the XTEST extension, so that the keys come
  // through the server's keyboard like a user's; keys sent to a window
  // directly would be marked as synthetic.
  std::vector<std::string> command = {"xdotool",
                                      "windowfocus",
                                      "--sync",
                                      std::to_string(window),
                                      "key",
                                      "--delay",
                                      std::to_string(delay.count())};
  command.insert(command.end(), keys.begin(), keys.end());
  const ChildExit r = RunCommand(command, XdotoolLimit);
  return !r.TimedOut && r.ExitCode == 0;
}

bool FocusWindow(WindowId window) {
  const ChildExit r =
      RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(window)}, XdotoolLimit);
  return !r.TimedOut && r.ExitCode == 0;
}

bool ResizeWindow(WindowId window, int width, int height) {
  const ChildExit r = RunCommand({"xdotool", "windowsize", "--sync", std::to_string(window),
                                  std::to_string(width), std::to_string(height)},
                                 XdotoolLimit);
  return !r.TimedOut && r.ExitCode == 0;
}

bool RequestClose(WindowId window) {
  const DisplayConnection display = OpenDisplay();
  if (!display) return false;
  const Atom protocols = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
  if (!Speaks(display.get(), window, delete_window)) return false;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display.get(), window, False, NoEventMask, &event);
  XSync(display.get(), False);
  return sent != 0;
}

std::vector<uint32_t> CaptureWindow(WindowId window) {
  const DisplayConnection display = OpenDisplay();
  if (!display) return {};
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display.get(), window, &attributes) == 0) return {};
  // Only the part on the screen can be read: a small screen (xvfb-run's
  // default is 640x480) cuts the window off.
  int left = 0, top = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &left, &top, &child))
    return {};
  const int screen_width = WidthOfScreen(attributes.screen);
  const int screen_height = HeightOfScreen(attributes.screen);
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = std::min(attributes.width, screen_width - left);
  const int y1 = std::min(attributes.height, screen_height - top);
  if (x1 <= x0 || y1 <= y0) return {};
  XImage* image = XGetImage(display.get(), window, x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return pixels;
}

std::vector<WindowIconImage> WindowIcons(WindowId window) {
  const DisplayConnection display = OpenDisplay();
  if (!display) return {};
  const Atom icon_atom = XInternAtom(display.get(), "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display.get(), window, icon_atom, 0, 1 << 24, False, XA_CARDINAL, &type,
                         &format, &count, &left, &data) != Success ||
      data == nullptr)
    return {};
  // Xlib hands 32-bit items over as longs, whatever a long's size.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  std::vector<WindowIconImage> icons;
  for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
    WindowIconImage icon{static_cast<int>(items[at]), static_cast<int>(items[at + 1]), {}};
    const unsigned long pixels = static_cast<unsigned long>(icon.Width) * icon.Height;
    at += 2;
    if (icon.Width <= 0 || icon.Height <= 0 || at + pixels > count) break;
    for (unsigned long i = 0; i < pixels; ++i)
      icon.Argb.push_back(static_cast<uint32_t>(items[at + i]));
    at += pixels;
    icons.push_back(std::move(icon));
  }
  XFree(data);
  return icons;
}

WindowCreations::WindowCreations() : display_(OpenDisplay().release()) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
}

WindowCreations::~WindowCreations() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

int WindowCreations::Count() {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return -1;
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) ++count_;
  }
  return count_;
}

WindowSize ScreenSize() {
  const DisplayConnection display = OpenDisplay();
  if (!display) return {};
  return {DisplayWidth(display.get(), DefaultScreen(display.get())),
          DisplayHeight(display.get(), DefaultScreen(display.get()))};
}

WindowSize SizeOfWindow(WindowId window) {
  const DisplayConnection display = OpenDisplay();
  XWindowAttributes attributes{};
  if (!display || XGetWindowAttributes(display.get(), window, &attributes) == 0) return {};
  return {attributes.width, attributes.height};
}

WindowPlace PlaceOfWindow(WindowId window) {
  const DisplayConnection display = OpenDisplay();
  XWindowAttributes attributes{};
  if (!display || XGetWindowAttributes(display.get(), window, &attributes) == 0) return {};
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &x, &y, &child))
    return {};
  return {x, y, attributes.width, attributes.height};
}

WindowId ScreenRoot() {
  const DisplayConnection display = OpenDisplay();
  return display ? DefaultRootWindow(display.get()) : 0;
}

bool ResizeWindow(WindowId window, WindowSize size) {
  const ChildExit r = RunCommand({"xdotool", "windowsize", "--sync", std::to_string(window),
                                  std::to_string(size.Width), std::to_string(size.Height)},
                                 XdotoolLimit);
  return !r.TimedOut && r.ExitCode == 0 && SizeOfWindow(window) == size;
}

struct FullscreenRequests::Connection {
  DisplayConnection Display = OpenDisplay();
  std::set<WindowId> Asked;
};

FullscreenRequests::FullscreenRequests() : connection_(new Connection) {
  if (connection_->Display) {
    Display* d = connection_->Display.get();
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
  }
}

FullscreenRequests::~FullscreenRequests() { delete connection_; }

bool FullscreenRequests::Asked(WindowId window) {
  Display* d = connection_->Display.get();
  if (d == nullptr) return false;
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    constexpr long Add = 1;
    if (e.type == ClientMessage && e.xclient.message_type == state && e.xclient.data.l[0] == Add &&
        static_cast<Atom>(e.xclient.data.l[1]) == fullscreen)
      connection_->Asked.insert(e.xclient.window);
  }
  return connection_->Asked.count(window) > 0;
}

struct StubbornWindowManager::Manager {
  DisplayConnection Display = OpenDisplay();
  bool Running = false;
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::vector<std::pair<WindowId, WindowPlace>> Asked;
  std::thread Thread;

  void Serve() {
    ::Display* d = Display.get();
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    while (!Stop) {
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest) {
          XMapWindow(d, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = e.xconfigurerequest;
          XWindowAttributes now{};
          XGetWindowAttributes(d, r.window, &now);
          const unsigned long m = r.value_mask;
          const WindowPlace place{m & CWX ? r.x : now.x, m & CWY ? r.y : now.y,
                                  m & CWWidth ? r.width : now.width,
                                  m & CWHeight ? r.height : now.height};
          const std::lock_guard<std::mutex> hold(Lock);
          Asked.push_back({r.window, place});
        }
      }
      poll(&fd, 1, 10);
    }
  }
};

StubbornWindowManager::StubbornWindowManager() : manager_(new Manager) {
  ::Display* d = manager_->Display.get();
  if (d == nullptr) return;
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  // Its own window, named on the root and on itself, as EWMH has it.
  const Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  for (const Window w : {root, check})
    XChangeProperty(d, w, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  XSync(d, False);
  manager_->Running = true;
  manager_->Thread = std::thread([this] { manager_->Serve(); });
}

StubbornWindowManager::~StubbornWindowManager() {
  manager_->Stop = true;
  if (manager_->Thread.joinable()) manager_->Thread.join();
  delete manager_;
}

bool StubbornWindowManager::Running() const { return manager_->Running; }

std::vector<WindowPlace> StubbornWindowManager::Asked(WindowId window) {
  const std::lock_guard<std::mutex> hold(manager_->Lock);
  std::vector<WindowPlace> places;
  for (const auto& [w, place] : manager_->Asked)
    if (w == window) places.push_back(place);
  return places;
}

WindowSize MinimumSizeOf(WindowId window) {
  const DisplayConnection display = OpenDisplay();
  if (!display) return {};
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display.get(), window, &hints, &supplied) == 0 ||
      (hints.flags & PMinSize) == 0)
    return {};
  return {hints.min_width, hints.min_height};
}

bool CoverAndUncover(WindowId window, std::chrono::milliseconds covered) {
  const DisplayConnection display = OpenDisplay();
  XWindowAttributes attributes{};
  if (!display || XGetWindowAttributes(display.get(), window, &attributes) == 0) return false;
  int left = 0, top = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &left, &top, &child))
    return false;
  // Override-redirect: laid where it is asked, whatever manages windows.
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.background_pixel = 0x00FF00FF;
  const Window cover = XCreateWindow(
      display.get(), attributes.root, left, top, static_cast<unsigned>(attributes.width),
      static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &set);
  XMapRaised(display.get(), cover);
  XSync(display.get(), False);
  std::this_thread::sleep_for(covered);
  XDestroyWindow(display.get(), cover);
  XSync(display.get(), False);
  return true;
}
