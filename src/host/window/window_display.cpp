// The display the window is on: which one SDL is asked for, the one line
// that says why no window can be had, and a display lost during the run.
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
extern "C" int OnDisplayLost(void*) {
  ConsoleWriteErrorLine(LostLine.c_str());
  ExitProgram(MachineFaultExit);
}

using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);

// ---- The window gone -----------------------------------------------------

// The start of Xlib's report of a failed request (its XErrorEvent): the
// event's type, the display, the resource, the request's serial number,
// then the error's code.
struct FailedRequest {
  int Type;
  void* Display;
  unsigned long Resource;
  unsigned long Serial;
  unsigned char ErrorCode;
};
constexpr unsigned char BadWindow = 3, BadDrawable = 9;

using ErrorHandler = int (*)(void* display, FailedRequest* request);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler handler);
ErrorHandler EarlierErrorHandler;  // SDL's, or Xlib's own, for the rest

// A request on a window that is no longer there (destroyed by another
// program, or a request of SDL's that crossed the window's closing) is no
// fault of the run's: it ends as closing the window does, with the credits.
// Xlib's default would print the request and exit(1). Every other failure
// goes to the handler that was there before.
extern "C" int OnRequestFailed(void* display, FailedRequest* request) {
  if (request->ErrorCode == BadWindow || request->ErrorCode == BadDrawable) {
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
// X11 driver), so that the program needs no link to Xlib and no Xlib
// header of its own; SDL has no hook for a lost connection. Xlib's handler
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
    const ErrorHandler earlier = set_error(OnRequestFailed);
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

void NoWindow(const char* what) {
  const char* error = SDL_GetError();
  std::string reason = error != nullptr && *error != '\0' ? error : what;
  if (const int shortage = DescriptorShortage()) reason = std::strerror(shortage);
  EndWithoutWindow(ProgramName() + ": needs a window, but cannot open one on the display " +
                   DisplayName() + ": " + reason);
}

}  // namespace window_host
