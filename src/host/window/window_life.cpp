// The window's life: SDL's video, the window and its renderer made and
// closed, fullscreen, the title, the display's refresh rate.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "host/options/window_settings.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {
namespace {

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

std::unique_ptr<SDL_Window, WindowDeleter> Window;
std::unique_ptr<SDL_Renderer, RendererDeleter> Renderer;
// What the renderer can do, once there is one.
SDL_RendererInfo RendererInfo;

bool VideoStarted;  // SDL's video subsystem is initialised

constexpr int MinimumWindowWidth = 320;
constexpr int MinimumWindowHeight = 240;

// The size before fullscreen, to go back to; a window that starts
// fullscreen goes back to the size asked for.
int WindowedWidth, WindowedHeight;

// A renderer that draws with render targets on the graphics hardware, with
// vsync only at the monitor's pace (see OpenWindow), or none.
void CreateHardwareRenderer() {
  Renderer.reset(SDL_CreateRenderer(Window.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!Renderer) return;
  if (SDL_GetRendererInfo(Renderer.get(), &RendererInfo) != 0 ||
      (RendererInfo.flags & SDL_RENDERER_SOFTWARE) != 0 ||
      (RendererInfo.flags & SDL_RENDERER_TARGETTEXTURE) == 0)
    Renderer.reset();
  else
    SDL_RenderSetVSync(Renderer.get(), State().Settings.Present == Presenting::Vsync ? 1 : 0);
}

// SDL falls back to drivers that show nothing when there is no display;
// the program would then run unseen, waiting for keys that cannot come.
// They are accepted only when asked for by name.
bool ShowsNothing(const char* driver) {
  if (driver == nullptr || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return false;
  const std::string_view name(driver);
  return name == "offscreen" || name == "dummy";
}

// Whether to draw on the window's surface: only X11 has the X server's
// image of the window for certain, and a render driver the user named is
// made at once and kept.
bool DrawsOnSurface() {
  const char* video = SDL_GetCurrentVideoDriver();
  return video != nullptr && std::string_view(video) == "x11" &&
         SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr;
}

// The window is made hidden and shown once its way of drawing is settled,
// so that a second try is never seen. Its least size keeps a 4:3 picture
// at least 320 x 240.
void MakeWindow() {
  const Uint32 fullscreen = State().Settings.Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  Window.reset(SDL_CreateWindow(
      ProgramName().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, State().Settings.Width,
      State().Settings.Height,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | fullscreen));
  if (!Window) NoWindow("no window");
  SetProgramIcon(Window.get());
  SDL_SetWindowMinimumSize(Window.get(), MinimumWindowWidth, MinimumWindowHeight);
}

}  // namespace

void StartVideo() {
  if (VideoStarted) return;
  // SIGINT is this program's own Ctrl-Break; SDL must not turn it into a
  // quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  ChooseVideoDriver();
  WatchForLostDisplay();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) NoDisplay();
  VideoStarted = true;
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) NoDisplay();
  WatchForLostDisplay();
}

void StopVideo() {
  CloseWindow();
  if (VideoStarted) {
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    VideoStarted = false;
  }
}

bool WindowOpen() { return Window != nullptr; }

int MonitorHertz() {
  SDL_DisplayMode mode{};
  const int display = Window ? SDL_GetWindowDisplayIndex(Window.get()) : 0;
  if (SDL_GetDesktopDisplayMode(std::max(display, 0), &mode) != 0) return 0;
  return mode.refresh_rate;
}

void CloseWindow() {
  ForgetDrawing();
  Renderer.reset();
  Window.reset();
  WatchWindowOnDisplay();  // no window: nothing to watch
}

void OpenWindow() {
  // Vsync only when the pictures are shown at the monitor's refreshes,
  // whatever the environment asks: otherwise the virtual retrace sets the
  // pace, and waiting for a monitor's refresh would tie it to a second,
  // different clock (see Presenting above for what that costs and buys).
  const bool vsync = State().Settings.Present == Presenting::Vsync;
  SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, vsync ? "1" : "0", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  MakeWindow();
  WindowedWidth = State().Settings.Width;
  WindowedHeight = State().Settings.Height;
  bool surface = false;
  if (DrawsOnSurface()) {
    // The window's surface goes to the X server directly, not through GL.
    // Set before the surface is first asked for: without it SDL would make
    // a GL context of its own there to choose (tens of milliseconds).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    surface = SDL_GetWindowSurface(Window.get()) != nullptr;
  }
  if (!surface) CreateHardwareRenderer();
  if (!Renderer && SDL_GetWindowSurface(Window.get()) == nullptr) NoWindow("no window surface");
  SDL_ShowWindow(Window.get());
  WatchWindowOnDisplay();
  if (State().Settings.Fullscreen) FullscreenAsked(true);
  SDL_StartTextInput();
}

// Desktop fullscreen on the display the window is on, by the window
// manager or, where none does it, by the window itself; leaving it gives
// the window back its size (and, made so by itself, its place) from before.
void ToggleFullscreen() {
  if ((SDL_GetWindowFlags(Window.get()) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(Window.get(), &WindowedWidth, &WindowedHeight);
    if (SDL_SetWindowFullscreen(Window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
      FullscreenAsked(true);
  } else if (SDL_SetWindowFullscreen(Window.get(), 0) == 0 && WindowedWidth > 0) {
    int w = 0, h = 0;
    SDL_GetWindowSize(Window.get(), &w, &h);
    if (w != WindowedWidth || h != WindowedHeight)
      SDL_SetWindowSize(Window.get(), WindowedWidth, WindowedHeight);
    FullscreenAsked(false);
  }
  State().RepaintWanted = true;
}

void SetWindowTitle(const std::string& title) {
  if (Window) SDL_SetWindowTitle(Window.get(), title.c_str());
}

SDL_Window* ShownWindow() { return Window.get(); }
SDL_Renderer* WindowRenderer() { return Renderer.get(); }
const SDL_RendererInfo& WindowRendererInfo() { return RendererInfo; }
void DropWindowRenderer() { Renderer.reset(); }

}  // namespace window_host
