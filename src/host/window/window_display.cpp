// The display the window is on: which one SDL is asked for, the one line
// that says why no window can be had, a display lost during the run, and
// the window as an X server has it (x11/window_x11.h).
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/window/window_host.h"
#include "host/window/x11/window_x11.h"
#include "platform.h"

namespace window_host {
namespace {

bool DriverChosenHere;  // the x11 driver was asked for here, not by the user

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The display the environment names for SDL's video driver.
std::string DisplayName() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool wayland = driver != nullptr && std::string_view(driver) == "wayland";
  const char* x = Variable("DISPLAY");
  const char* w = Variable("WAYLAND_DISPLAY");
  const char* name = wayland || x == nullptr ? w : x;
  return name != nullptr ? name : "";
}

// SDL does not say when the process is out of descriptors. It connects to
// an X server twice as it starts (and Xlib reads the cookie of the display
// from a file meanwhile), so a process that cannot open two more
// descriptors gets no display however well the display answers. The errno
// of that shortage, or 0.
int DescriptorShortage() {
  int fds[2] = {-1, -1};
  int error = 0;
  for (int& fd : fds) {
    fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
      error = errno;
      break;
    }
  }
  for (const int fd : fds)
    if (fd >= 0) close(fd);
  return error;
}

[[noreturn]] void EndWithoutWindow(std::string line) {
  std::replace(line.begin(), line.end(), '\n', ' ');  // one line, whatever SDL says
  ConsoleWriteErrorLine(line.c_str());
  ExitProgram(MachineFaultExit);
}

// ---- The display lost ----------------------------------------------------

std::string LostLine;  // composed when the watch begins

// Xlib calls this when the connection to the X server has failed (the
// server went away, or closed the connection); it must not return. Its own
// default ends the process with exit(), whose destructors would have SDL
// wait on the dead connection for ever. This ends it with one line and
// without destructors; an unfinished temporary file is removed first.
extern "C" int OnDisplayLost(Display*) {
  ConsoleWriteErrorLine(LostLine.c_str());
  ExitProgram(MachineFaultExit);
}

using SetIoErrorHandler = decltype(&XSetIOErrorHandler);

// ---- The window gone -----------------------------------------------------

using SetErrorHandler = decltype(&XSetErrorHandler);
XErrorHandler EarlierErrorHandler;  // SDL's, or Xlib's own, for the rest

// A request on a window that is no longer there (destroyed by another
// program, or a request of SDL's that crossed the window's closing) is no
// fault of the run's: it ends as closing the window does, with the credits.
// Xlib's default would print the request and exit(1). Every other failure
// goes to the handler that was there before.
extern "C" int OnRequestFailed(Display* display, XErrorEvent* request) {
  if (request->error_code == BadWindow || request->error_code == BadDrawable) {
    State().HostClosed = true;  // no Xlib call may be made from here
    return 0;
  }
  return EarlierErrorHandler != nullptr ? EarlierErrorHandler(display, request) : 0;
}

}  // namespace

void ChooseVideoDriver() {
  // Out of descriptors, Xlib would still get as far as the server, without
  // the cookie it could not read, and print the server's refusal.
  if (DescriptorShortage() != 0) NoDisplay();
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return;  // SDL_VIDEODRIVER: the user's
  const bool x = Variable("DISPLAY") != nullptr;
  const bool wayland = Variable("WAYLAND_DISPLAY") != nullptr;
  if (!x && !wayland) NoDisplay();
  // Without a Wayland display SDL would try one all the same when the X
  // display fails, and Wayland's library then prints warnings of its own
  // (about XDG_RUNTIME_DIR) that have nothing to do with the X display.
  if (!wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    DriverChosenHere = true;
  }
}

// The handler is set in the Xlib that SDL itself uses, found among the
// libraries already loaded (SDL links it, or loads it when it starts its
// X11 driver), so that the program needs no link to Xlib (its header comes
// with SDL's); SDL has no hook for a lost connection. Xlib's handler
// is one for the whole process, and Xlib keeps one that is set before it
// opens a display: so it is set before SDL's video starts, where Xlib is
// loaded by then, and again after, where SDL has only now loaded it.
void WatchForLostDisplay() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;  // no X11 here
  const auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set != nullptr) {
    LostLine = ProgramName() + ": the display " + DisplayName() + " went away";
    set(OnDisplayLost);
  }
  const auto set_error = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  if (set_error != nullptr) {
    const XErrorHandler earlier = set_error(OnRequestFailed);
    if (earlier != OnRequestFailed) EarlierErrorHandler = earlier;
  }
  dlclose(xlib);  // the reference of whoever loaded it keeps it loaded
}

// SDL's error after a failed start says little (that a driver is not
// available, or what the last driver it tried did not like), so the line
// says which display was tried, through which driver if the user chose
// one, and the one cause SDL does not tell.
void NoDisplay() {
  const std::string display = DisplayName();
  std::string line = ProgramName() + ": needs a window, but ";
  if (display.empty()) {
    line += "no display is set (DISPLAY is empty)";
  } else {
    line += "cannot open the display " + display;
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!DriverChosenHere && driver != nullptr)
      line += std::string(" (SDL_VIDEODRIVER=") + driver + ")";
    if (const int shortage = DescriptorShortage())
      line += std::string(": ") + std::strerror(shortage);
  }
  EndWithoutWindow(line);
}

void WatchWindowOnDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (ShownWindow() == nullptr || SDL_GetWindowWMInfo(ShownWindow(), &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    ForgetXWindow();
    return;
  }
  // Every X event SDL reads is passed on, the window's new sizes among them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  WatchXWindow(info.info.x11.display, info.info.x11.window);
}

void FullscreenAsked(bool fullscreen) {
  if (!fullscreen) return XFullscreenLeft();
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(ShownWindow())), &bounds) == 0)
    XFullscreenAsked({bounds.x, bounds.y, bounds.w, bounds.h}, SteadyNow());
}

void OnDisplayEvent(const SDL_SysWMmsg& message) {
  if (message.subsystem == SDL_SYSWM_X11 && OnXEvent(message.msg.x11.event))
    State().RepaintWanted = true;
}

void SettleFullscreen() { SettleXFullscreen(SteadyNow()); }

bool SizeOnDisplay(int& width, int& height) { return XWindowSize(width, height); }

void NoWindow(const char* what) {
  const char* error = SDL_GetError();
  std::string reason = error != nullptr && *error != '\0' ? error : what;
  if (const int shortage = DescriptorShortage()) reason = std::strerror(shortage);
  EndWithoutWindow(ProgramName() + ": needs a window, but cannot open one on the display " +
                   DisplayName() + ": " + reason);
}

}  // namespace window_host
