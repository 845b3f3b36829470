// The window and presenting: the SDL window, the two ways of drawing the
// picture into it, the choice between them, the pace of presenting,
// fullscreen, and the frame statistics.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/picture_scaling.h"
#include "host/window/window_host.h"
#include "host/window/window_settings.h"
#include "platform.h"

namespace window_host {
namespace {

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// Outside OpenWindow there is a window with a renderer (which draws with
// render targets), a window without one (drawn through its surface), or
// neither. The textures and the staging surface are made when first needed
// and go before the renderer and the window.
std::unique_ptr<SDL_Window, WindowDeleter> Window;
std::unique_ptr<SDL_Renderer, RendererDeleter> Renderer;
std::unique_ptr<SDL_Texture, TextureDeleter> PictureTexture;   // 320x200, streamed
std::unique_ptr<SDL_Texture, TextureDeleter> EnlargedTexture;  // 320m x 200n target
std::unique_ptr<SDL_Surface, SurfaceDeleter> StagingSurface;   // for an odd surface format

bool VideoStarted;  // SDL's video subsystem is initialised

constexpr int MinimumWindowWidth = 320;
constexpr int MinimumWindowHeight = 240;

// ---- Presenting ----------------------------------------------------------
//
// By default there is no vsync (see OpenWindow): a picture is presented at
// every virtual retrace, whatever the monitor's own refresh. On a 60 Hz
// display that may tear, and a refresh may be replaced before the monitor
// has shown it; waiting for the monitor instead would tie the program's
// 70.086 Hz to a second clock and lose or repeat fade steps. So every
// presented picture is exactly one refresh, in that refresh's own palette,
// and presenting never delays the next retrace (its deadline is absolute).
//
// At the monitor's pace (Presenting::Vsync) each retrace keeps its refresh
// as the newest finished, and at each of the monitor's refreshes (timed by
// the window host, MonitorClock) the newest is shown, through a renderer
// with vsync where there is one: no tearing there, and the retraces keep
// their pace, since a picture is presented at most once a refresh. On the
// window's surface no vsync can be had; the pictures come at the monitor's
// rate all the same, which a compositing window manager shows whole.

// Two ways to draw, giving the same picture. On X11 the host draws the
// whole output itself, straight into the window's surface, which is the
// shared image the X server shows: each source row is looked up in its
// palette and scaled across once, the output rows made from it, and only
// what changed since the last picture is drawn and sent (DrawRefresh). SDL's
// software renderer would instead do the steps as general scaling blits
// over the whole output and then copy the result into that same surface,
// several times the cost.
//
// Elsewhere (or where the user names a render driver) a renderer draws: it
// enlarges into a render target by whole factors and filters that down. On
// X11 no renderer is ever tried once the window is made: SDL would make the
// X window anew for GL (a tool holding its id loses it, the picture blinks),
// and where the GL driver draws on the processor, as under Xvfb, it costs
// several times the surface's drawing and tens of megabytes.
SDL_RendererInfo RendererInfo;

// With SCAPE_FRAME_STATS set in the environment, a line a second on
// standard error: the steady clock in seconds, the retraces waited for,
// the pictures drawn and the retraces the program came to late so far
// (scripts/measure_window.sh reads it).
struct FrameStats {
  bool On = std::getenv("SCAPE_FRAME_STATS") != nullptr;
  int64_t Retraces = 0, Pictures = 0, Late = 0;
  std::chrono::steady_clock::time_point NextReport{};
};
FrameStats Stats;

BorderColours Border;  // for the renderer's border
// The surface's drawing: the plan for its size, what it shows, the working
// rows, and what a picture drew anew.
OutputPlan Plan;
ShownPicture Shown;
DrawingRows Rows;
std::vector<OutputRows> Changed;
std::vector<SDL_Rect> ChangedRects;
const SDL_Surface* ShownSurface;  // the surface Shown describes

// The size before fullscreen, to go back to; a window that starts
// fullscreen goes back to the size asked for.
int WindowedWidth, WindowedHeight;

PictureFit Fit() { return {Settings.Scale, Settings.Aspect}; }

// Picture words are 0x00RRGGBB: SDL's RGB888, which has no alpha to blend.
constexpr Uint32 PictureFormat = SDL_PIXELFORMAT_RGB888;

SDL_Texture* MakeTexture(int access, int width, int height, SDL_ScaleMode scale) {
  SDL_Texture* t = SDL_CreateTexture(Renderer.get(), PictureFormat, access, width, height);
  if (t != nullptr) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, scale);
  }
  return t;
}

void SetDrawColour(uint32_t colour) {
  SDL_SetRenderDrawColor(Renderer.get(), static_cast<Uint8>(colour >> 16),
                         static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255);
}

void FillRectangle(int x, int y, int w, int h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  SetDrawColour(colour);
  const SDL_Rect r{x, y, w, h};
  SDL_RenderFillRect(Renderer.get(), &r);
}

// The output drawn here into the window's surface, which is fetched afresh
// each time (a resize replaces it); only what changed since the surface's
// last picture is drawn and sent to the window system, everything after a
// resize or when the window system asks for a repaint. A surface of another
// format than the picture words' is drawn through a staging surface SDL
// converts from (an ARGB one among them: the words' zero alpha is not to
// reach a compositor).
void DrawOnSurface(const BeamPalette& beam, const uint8_t* screen) {
  SDL_Surface* surface = SDL_GetWindowSurface(Window.get());
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  const int width = surface->w, height = surface->h;
  if (width != Plan.Width || height != Plan.Height) {
    Plan = PlanOutput(width, height, Fit());
    StagingSurface.reset();
  }
  SDL_Surface* target = surface;
  if (surface->format->format != PictureFormat) {
    if (!StagingSurface)
      StagingSurface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, PictureFormat));
    if (!StagingSurface) return;
    target = StagingSurface.get();
  }
  if (target != ShownSurface || RepaintWanted) Shown.Valid = false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  Changed.clear();
  DrawRefresh(Plan, beam, screen, static_cast<uint32_t*>(target->pixels),
              static_cast<size_t>(target->pitch) / 4, Shown, Rows, Changed);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  ShownSurface = target;
  ++Stats.Pictures;
  if (Changed.empty()) return;
  ChangedRects.clear();
  for (const OutputRows& r : Changed) ChangedRects.push_back({0, r.First, width, r.Count});
  for (SDL_Rect& r : ChangedRects)
    if (target != surface) SDL_BlitSurface(target, &r, surface, &r);
  SDL_UpdateWindowSurfaceRects(Window.get(), ChangedRects.data(),
                               static_cast<int>(ChangedRects.size()));
}

// The picture streamed at 320x200, enlarged into the target, filtered down
// by the renderer; the border drawn as rectangles. False when a texture
// cannot be had.
bool DrawWithTargets(const BeamPalette& beam, const uint8_t* screen) {
  // The output size, not the window size, so that a HiDPI window gets its
  // real pixels.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(Renderer.get(), &width, &height) != 0 || width <= 0 || height <= 0)
    return true;  // nothing to draw on
  const PictureLayout p = LayOutPicture(width, height, Fit(), RendererInfo.max_texture_width,
                                        RendererInfo.max_texture_height);
  if (!PictureTexture)
    PictureTexture.reset(
        MakeTexture(SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight, SDL_ScaleModeNearest));
  if (!PictureTexture) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(PictureTexture.get(), nullptr, &pixels, &pitch) != 0) return false;
  ComposeRefresh(beam, screen, static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / 4,
                 Border);
  SDL_UnlockTexture(PictureTexture.get());

  SDL_Texture* shown = PictureTexture.get();
  if (!p.Exact() && Settings.Scale == Scaling::Sharp) {
    int w = 0, h = 0;
    if (EnlargedTexture) SDL_QueryTexture(EnlargedTexture.get(), nullptr, nullptr, &w, &h);
    if (w != ScreenWidth * p.FactorX || h != ScreenHeight * p.FactorY) {
      EnlargedTexture.reset();
      EnlargedTexture.reset(MakeTexture(SDL_TEXTUREACCESS_TARGET, ScreenWidth * p.FactorX,
                                        ScreenHeight * p.FactorY, SDL_ScaleModeLinear));
      if (!EnlargedTexture) return false;
    }
    if (SDL_SetRenderTarget(Renderer.get(), EnlargedTexture.get()) != 0) return false;
    SDL_RenderCopy(Renderer.get(), PictureTexture.get(), nullptr, nullptr);
    SDL_SetRenderTarget(Renderer.get(), nullptr);
    shown = EnlargedTexture.get();
  }

  // Above and below in one colour each; beside the picture in runs of
  // output rows whose source rows share entry 0.
  SetDrawColour(Border.Top);
  SDL_RenderClear(Renderer.get());
  FillRectangle(0, p.Y + p.Height, width, height - p.Y - p.Height, Border.Bottom);
  const int right = p.X + p.Width;
  if (p.X > 0 || right < width) {
    for (int y = 0; y < p.Height;) {
      const uint32_t colour = Border.Row[static_cast<size_t>(SourceRowAt(y, p))];
      int end = y + 1;
      while (end < p.Height && Border.Row[static_cast<size_t>(SourceRowAt(end, p))] == colour)
        ++end;
      FillRectangle(0, p.Y + y, p.X, end - y, colour);
      FillRectangle(right, p.Y + y, width - right, end - y, colour);
      y = end;
    }
  }
  const SDL_Rect target{p.X, p.Y, p.Width, p.Height};
  SDL_RenderCopy(Renderer.get(), shown, nullptr, &target);
  SDL_RenderPresent(Renderer.get());
  ++Stats.Pictures;
  return true;
}

bool WindowShown() {
  return (SDL_GetWindowFlags(Window.get()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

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
    SDL_RenderSetVSync(Renderer.get(), Settings.Present == Presenting::Vsync ? 1 : 0);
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
  const Uint32 fullscreen = Settings.Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  Window.reset(SDL_CreateWindow(
      ProgramName().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Settings.Width,
      Settings.Height,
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

void ForgetTextures(bool all) {
  EnlargedTexture.reset();
  if (all) PictureTexture.reset();
}

namespace {

// Draws a refresh in the window, one way or the other.
void DrawPicture(const BeamPalette& beam, const uint8_t* screen) {
  if (WindowShown()) {
    if (Renderer && !DrawWithTargets(beam, screen)) {
      // No render target to be had: the host draws from now on. The window
      // surface is not to be used while the window has a renderer.
      EnlargedTexture.reset();
      PictureTexture.reset();
      Renderer.reset();
    }
    if (!Renderer) DrawOnSurface(beam, screen);
  }
  RepaintWanted = false;
}

// Presenting at the monitor's refreshes: the newest refresh a retrace has
// finished, and whether it is yet to be shown.
struct FinishedRefresh {
  std::vector<uint8_t> Screen = std::vector<uint8_t>(ScreenPixels);
  BeamPalette Beam;
  bool Shown = true;
};
FinishedRefresh Finished;

}  // namespace

// Shows the refresh just scanned, whatever VgaScreen holds now (what is
// half drawn shows half drawn, as it did on the VGA), and begins the next
// refresh with every palette write so far in force; at the monitor's
// refreshes, the refresh is kept for ShowNewestPicture instead. A hidden or
// minimised window draws nothing, but the refresh is ended all the same.
void Present() {
  if (Window) {
    if (Settings.Present == Presenting::Vsync) {
      std::copy_n(VgaScreen, ScreenPixels, Finished.Screen.begin());
      Finished.Beam = Beam;
      Finished.Shown = false;
    } else {
      DrawPicture(Beam, VgaScreen);
    }
  }
  SettleBeamPalette(Beam);
  if (ScreenshotWanted) SaveScreenshotNow();
}

void ShowNewestPicture() {
  if (Settings.Present != Presenting::Vsync || !Window || (Finished.Shown && !RepaintWanted))
    return;
  DrawPicture(Finished.Beam, Finished.Screen.data());
  Finished.Shown = true;
}

int MonitorHertz() {
  SDL_DisplayMode mode{};
  const int display = Window ? SDL_GetWindowDisplayIndex(Window.get()) : 0;
  if (SDL_GetDesktopDisplayMode(std::max(display, 0), &mode) != 0) return 0;
  return mode.refresh_rate;
}

void CloseWindow() {
  StagingSurface.reset();
  EnlargedTexture.reset();
  PictureTexture.reset();
  Renderer.reset();
  Window.reset();
  Plan = {};
  Shown.Valid = false;
  ShownSurface = nullptr;
}

void OpenWindow() {
  // Vsync only when the pictures are shown at the monitor's refreshes,
  // whatever the environment asks: otherwise the virtual retrace sets the
  // pace, and waiting for a monitor's refresh would tie it to a second,
  // different clock (see Presenting above for what that costs and buys).
  const bool vsync = Settings.Present == Presenting::Vsync;
  SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, vsync ? "1" : "0", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  MakeWindow();
  WindowedWidth = Settings.Width;
  WindowedHeight = Settings.Height;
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
  SDL_StartTextInput();
}

// Desktop fullscreen on the display the window is on; leaving it gives the
// window back its size from before.
void ToggleFullscreen() {
  if ((SDL_GetWindowFlags(Window.get()) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(Window.get(), &WindowedWidth, &WindowedHeight);
    SDL_SetWindowFullscreen(Window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else if (SDL_SetWindowFullscreen(Window.get(), 0) == 0 && WindowedWidth > 0) {
    int w = 0, h = 0;
    SDL_GetWindowSize(Window.get(), &w, &h);
    if (w != WindowedWidth || h != WindowedHeight)
      SDL_SetWindowSize(Window.get(), WindowedWidth, WindowedHeight);
  }
  RepaintWanted = true;
}

void SetWindowTitle(const std::string& title) {
  if (Window) SDL_SetWindowTitle(Window.get(), title.c_str());
}

void CountRetrace(bool late) {
  ++Stats.Retraces;
  if (late) ++Stats.Late;
}

void ReportFrameStats(bool now_anyway) {
  if (!Stats.On) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < Stats.NextReport && !now_anyway) return;
  Stats.NextReport = now + std::chrono::seconds(1);
  char line[160];
  std::snprintf(line, sizeof line,
                "frame stats: clock %.6f s, %lld retraces, %lld pictures, %lld late",
                std::chrono::duration<double>(now.time_since_epoch()).count(),
                static_cast<long long>(Stats.Retraces), static_cast<long long>(Stats.Pictures),
                static_cast<long long>(Stats.Late));
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
}

void ReportHeldClock(int64_t from_ns, int64_t to_ns) {
  if (!Stats.On) return;
  std::fprintf(stderr, "frame stats: held from clock %.6f s to %.6f s\n", from_ns / 1e9,
               to_ns / 1e9);
}

}  // namespace window_host
