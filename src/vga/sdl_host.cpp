// The window host: the platform functions over an SDL2 window.
//
// At each virtual vertical retrace the refresh just scanned is shown: the
// 320x200 picture from VgaScreen, each row in the palette the beam found
// there (beam_palette.h), scaled sharply to 4:3 and letterboxed in the
// resizable window (picture_scaling.h), the border around it in entry 0.
// Keys become the PC's key bytes in the shared key buffer, except the
// window's own: Alt+Enter and F11 (fullscreen) and F12 (screenshot). This
// is the only file that sees SDL.
#include <algorithm>
#include <cerrno>  // program_invocation_short_name
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <SDL.h>
#include <unistd.h>

#include "vga/beam_palette.h"
#include "vga/default_palette.h"
#include "vga/host_files.h"
#include "vga/key_buffer.h"
#include "vga/local_time.h"
#include "vga/picture_scaling.h"
#include "vga/platform.h"
#include "vga/retrace_clock.h"
#include "vga/screenshot.h"

namespace {

// ---- Host resources ------------------------------------------------------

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

bool VideoStarted;   // SDL's video subsystem is initialised
bool HostClosed;     // the user closed the window: the run is to end now
bool RepaintWanted;  // the window system lost or rescaled what it showed
bool ScreenshotWanted;  // F12 was pressed: save what the next present shows

constexpr int DefaultWindowWidth = 960;
constexpr int DefaultWindowHeight = 720;

std::string ProgramName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    std::string name(path, static_cast<size_t>(n));
    // A binary replaced while it runs reads back with this suffix.
    constexpr std::string_view Deleted = " (deleted)";
    if (name.ends_with(Deleted)) name.resize(name.size() - Deleted.size());
    const auto slash = name.rfind('/');
    name = name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!name.empty()) return name;
  }
  return program_invocation_short_name;
}

// ---- Palette -------------------------------------------------------------

DacPalette Palette;  // as it is now, for screenshots
BeamPalette Beam;    // the refresh being scanned: where each write fell

// ---- Presenting ----------------------------------------------------------
//
// There is no vsync (see OpenWindow): a picture is presented at every
// virtual retrace, whatever the monitor's own refresh. On a 60 Hz display
// that may tear, and a refresh may be replaced before the monitor has shown
// it; the alternative, waiting for the monitor, would tie the program's
// 70.086 Hz to a second clock and lose or repeat fade steps. So every
// presented picture is exactly one refresh, in that refresh's own palette,
// and presenting never delays the next retrace (its deadline is absolute).

// Two ways to draw, giving the same picture. A renderer that draws on the
// graphics hardware enlarges into a render target by whole factors and
// filters that down. Otherwise the host draws the whole output itself, the
// two steps folded into precomputed taps (SharpScaler), straight into the
// window's surface: on X11 that is the shared image the X server shows.
// SDL's software renderer would instead do both steps as general scaling
// blits over the whole output and then copy the result into that same
// surface, several times the cost.
//
// On X11 the host draws from the start, and the renderer is tried only once
// the window is large (TryHardwareRenderer): making a GL renderer costs tens
// of milliseconds before the first picture, and where the GL driver draws
// on the processor (as under Xvfb, see SoftwareIsCheaper) it is not kept.
SDL_RendererInfo RendererInfo;
bool HardwareRendererUntried;  // drawn on the surface; a renderer is yet to be tried

// With SCAPE_FRAME_STATS set in the environment, a line a second on
// standard error: the steady clock in seconds, the retraces waited for and
// the pictures drawn so far (scripts/measure_window.sh reads it).
struct FrameStats {
  bool On = std::getenv("SCAPE_FRAME_STATS") != nullptr;
  int64_t Retraces = 0, Pictures = 0;
  std::chrono::steady_clock::time_point NextReport{};
};
FrameStats Stats;

void ReportFrameStats() {
  const auto now = std::chrono::steady_clock::now();
  if (now < Stats.NextReport) return;
  Stats.NextReport = now + std::chrono::seconds(1);
  char line[160];
  std::snprintf(line, sizeof line, "frame stats: clock %.6f s, %lld retraces, %lld pictures",
                std::chrono::duration<double>(now.time_since_epoch()).count(),
                static_cast<long long>(Stats.Retraces), static_cast<long long>(Stats.Pictures));
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
}

BorderColours Border;
std::vector<uint32_t> PictureWords(ScreenPixels);  // the refresh, for DrawOnSurface
SharpScaler Scaler;                                // for the output size below
int OutputWidth, OutputHeight;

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

// The whole output drawn here into the window's surface, which is fetched
// afresh each time (a resize replaces it). A surface of another format
// than the picture words' is drawn through a staging surface SDL converts
// from (an ARGB one among them: the words' zero alpha is not to reach a
// compositor).
void DrawOnSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(Window.get());
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  const int width = surface->w, height = surface->h;
  if (width != OutputWidth || height != OutputHeight) {
    OutputWidth = width;
    OutputHeight = height;
    Scaler = PlanSharpScaler(LayOutPicture(width, height));
    StagingSurface.reset();
  }
  SDL_Surface* target = surface;
  if (surface->format->format != PictureFormat) {
    if (!StagingSurface)
      StagingSurface.reset(
          SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, PictureFormat));
    if (!StagingSurface) return;
    target = StagingSurface.get();
  }
  ComposeRefresh(Beam, VgaScreen, PictureWords.data(), ScreenWidth, Border);
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  DrawScaledOutput(Scaler, PictureWords.data(), Border.Top, Border.Bottom, Border.Row.data(),
                   static_cast<uint32_t*>(target->pixels), static_cast<size_t>(target->pitch) / 4,
                   width, height);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
  SDL_UpdateWindowSurface(Window.get());
  ++Stats.Pictures;
}

// The picture streamed at 320x200, enlarged into the target, filtered down
// by the renderer; the border drawn as rectangles. False when a texture
// cannot be had.
bool DrawWithTargets() {
  // The output size, not the window size, so that a HiDPI window gets its
  // real pixels.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(Renderer.get(), &width, &height) != 0 || width <= 0 ||
      height <= 0)
    return true;  // nothing to draw on
  const PictureLayout p = LayOutPicture(width, height, RendererInfo.max_texture_width,
                                        RendererInfo.max_texture_height);
  if (!PictureTexture)
    PictureTexture.reset(MakeTexture(SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight,
                                     SDL_ScaleModeNearest));
  if (!PictureTexture) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(PictureTexture.get(), nullptr, &pixels, &pitch) != 0) return false;
  ComposeRefresh(Beam, VgaScreen, static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / 4,
                 Border);
  SDL_UnlockTexture(PictureTexture.get());

  SDL_Texture* shown = PictureTexture.get();
  if (!p.Exact()) {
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
// no vsync (see OpenWindow), or none.
void CreateHardwareRenderer() {
  Renderer.reset(SDL_CreateRenderer(Window.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!Renderer) return;
  if (SDL_GetRendererInfo(Renderer.get(), &RendererInfo) != 0 ||
      (RendererInfo.flags & SDL_RENDERER_SOFTWARE) != 0 ||
      (RendererInfo.flags & SDL_RENDERER_TARGETTEXTURE) == 0)
    Renderer.reset();
  else
    SDL_RenderSetVSync(Renderer.get(), 0);
}

// Whether to do without the renderer: it is a GL renderer that the GL
// driver rasterises on the processor (as under Xvfb), which costs several
// times what drawing straight into the X server's image of the window (the
// window's surface) does.
bool SoftwareIsCheaper(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 ||
      !std::string_view(info.name).starts_with("opengl"))
    return false;
  // The renderer's context is current once it is made; GL_RENDERER names
  // the driver's rasteriser.
  constexpr unsigned GlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const auto* text = get_string(GlRenderer);
  if (text == nullptr) return false;
  const std::string_view name(reinterpret_cast<const char*>(text));
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (name.find(software) != std::string_view::npos) return true;
  return false;
}

// The host's drawing costs in proportion to the output's pixels: at the
// window's first size a few per cent of one core, several times that at
// fullscreen on a large display, where a renderer on the graphics hardware
// is worth what it costs to make.
constexpr int64_t LargeOutputPixels = 2 * int64_t{DefaultWindowWidth} * DefaultWindowHeight;

bool OutputIsLarge() {
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(Window.get(), &width, &height);
  return int64_t{width} * height > LargeOutputPixels;
}

// Tried once, on this window: SDL makes the X window afresh for GL behind
// the same SDL_Window (unmapped and mapped again, at its size and
// fullscreen or not), and the old surface goes with it. A GL renderer that
// draws on the processor is dropped again and the host draws on the new
// window's surface; should that surface not come, the renderer is the only
// way left to a picture and is kept whatever it draws on.
void TryHardwareRenderer() {
  HardwareRendererUntried = false;
  StagingSurface.reset();
  OutputWidth = OutputHeight = 0;
  CreateHardwareRenderer();
  if (Renderer && SoftwareIsCheaper(Renderer.get())) Renderer.reset();
  if (!Renderer && SDL_GetWindowSurface(Window.get()) == nullptr) CreateHardwareRenderer();
}

// F12: the picture as the window shows it, in the palette as it is at the
// end of the frame. A failure is reported and the flight goes on.
void SaveScreenshotNow() {
  ScreenshotWanted = false;
  const std::string name = ProgramName();
  const SaveResult r = SaveScreenshot(name, VgaScreen, Palette);
  if (r.Error == 0) return;
  std::string line = name;
  line += ": cannot save ";
  line += r.Name;
  line += ": ";
  line += std::strerror(r.Error);
  ConsoleWriteErrorLine(line.c_str());
}

// Shows the refresh just scanned, whatever VgaScreen holds now (what is
// half drawn shows half drawn, as it did on the VGA), and begins the next
// refresh with every palette write so far in force. A hidden or minimised
// window draws nothing, but the refresh is ended all the same.
void Present() {
  if (!Window) {
    SettleBeamPalette(Beam);
    return;
  }
  if (WindowShown()) {
    if (HardwareRendererUntried && OutputIsLarge()) TryHardwareRenderer();
    if (Renderer && !DrawWithTargets()) {
      // No render target to be had: the host draws from now on. The window
      // surface is not to be used while the window has a renderer.
      EnlargedTexture.reset();
      PictureTexture.reset();
      Renderer.reset();
    }
    if (!Renderer) DrawOnSurface();
  }
  SettleBeamPalette(Beam);
  RepaintWanted = false;
  if (ScreenshotWanted) SaveScreenshotNow();
}

void CloseWindow() {
  StagingSurface.reset();
  EnlargedTexture.reset();
  PictureTexture.reset();
  Renderer.reset();
  Window.reset();
  OutputWidth = OutputHeight = 0;
}

[[noreturn]] void NoWindow(const char* what) {
  const char* error = SDL_GetError();
  std::string reason = ProgramName() + ": cannot open a window: " +
                       (error != nullptr && *error != '\0' ? error : what);
  std::replace(reason.begin(), reason.end(), '\n', ' ');  // one line
  ConsoleWriteErrorLine(reason.c_str());
  ExitProgram(1);
}

// SDL falls back to drivers that show nothing when there is no display;
// the program would then run unseen, waiting for keys that cannot come.
// They are accepted only when asked for by name.
bool ShowsNothing(const char* driver) {
  if (driver == nullptr || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return false;
  const std::string_view name(driver);
  return name == "offscreen" || name == "dummy";
}

// Whether to start on the window's surface: only X11 has the X server's
// image of the window for certain, and a render driver the user named is
// made at once and kept.
bool SurfaceFirst() {
  const char* video = SDL_GetCurrentVideoDriver();
  return video != nullptr && std::string_view(video) == "x11" &&
         SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr;
}

// The window is made hidden and shown once its way of drawing is settled,
// so that a second try is never seen.
void MakeWindow() {
  Window.reset(SDL_CreateWindow(ProgramName().c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, DefaultWindowWidth, DefaultWindowHeight,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                    SDL_WINDOW_HIDDEN));
  if (!Window) NoWindow("no window");
}

void OpenWindow() {
  // No vsync, whatever the environment asks: the virtual retrace sets the
  // pace, and a monitor's refresh would be a second, different clock (see
  // Present for what that costs and buys).
  SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  MakeWindow();
  HardwareRendererUntried = false;
  if (SurfaceFirst()) {
    // The window's surface goes to the X server directly, not through GL.
    // Set before the surface is first asked for: without it SDL would make
    // a GL context of its own there to choose (tens of milliseconds).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    HardwareRendererUntried = SDL_GetWindowSurface(Window.get()) != nullptr;
  }
  if (!HardwareRendererUntried) CreateHardwareRenderer();
  if (!Renderer && SDL_GetWindowSurface(Window.get()) == nullptr) NoWindow("no window surface");
  SDL_ShowWindow(Window.get());
  SDL_StartTextInput();
}

// ---- Break ---------------------------------------------------------------

volatile std::sig_atomic_t InterruptSignalled;  // set by the SIGINT handler only
bool CtrlBreakPressed;

extern "C" void OnInterrupt(int) { InterruptSignalled = 1; }

// A request to terminate (SIGTERM, or SIGHUP when the terminal goes) ends
// the program at once with the status that signal gives, as it would
// without a handler; only an unfinished dump file is removed first, so that
// no temporary file is left behind.
extern "C" void OnTerminate(int signal_number) {
  HostFileAbandonOnSignal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Ctrl-Break, from the keyboard or as SIGINT, ends the program at the next
// display or keyboard call, as the DOS break check did.
void CheckBreak() {
  if (!InterruptSignalled && !CtrlBreakPressed) return;
  KeyBufferClear();
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

// ---- Keys ----------------------------------------------------------------

// A closed window ends the run as an Esc typed at that moment would: the
// window goes at once, and from now on the keyboard calls answer Esc
// (after what is already queued) and the retrace calls no longer wait.
void CloseHost() {
  CloseWindow();
  HostClosed = true;
}

// Printable characters come from text input, so that Shift and the
// keyboard layout are honoured. Only ASCII is a PC key byte here; the bytes
// of a UTF-8 sequence beyond ASCII are all 128 or more and so drop out.
void OnTextInput(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if (byte >= 32 && byte <= 126) KeyBufferPushCharacter(byte);
  }
}

// Whether the next queued event is text input. A key press and the text it
// gives are queued together, the press first.
bool TextInputFollows() {
  SDL_Event next;
  return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
         next.type == SDL_TEXTINPUT;
}

// The scan code a keypad key has on the PC's cursor pad, or 0.
uint8_t KeypadScanCode(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_8: return ScanCode::Up;
    case SDLK_KP_2: return ScanCode::Down;
    case SDLK_KP_4: return ScanCode::Left;
    case SDLK_KP_6: return ScanCode::Right;
    case SDLK_KP_7: return ScanCode::Home;
    case SDLK_KP_1: return ScanCode::End;
    case SDLK_KP_9: return ScanCode::PageUp;
    case SDLK_KP_3: return ScanCode::PageDown;
    case SDLK_KP_0: return ScanCode::Insert;
    case SDLK_KP_PERIOD: return ScanCode::Delete;
    default: return 0;
  }
}

// The scan code of a key without a character, or 0 for any other key.
uint8_t ExtendedScanCode(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_UP: return ScanCode::Up;
    case SDLK_DOWN: return ScanCode::Down;
    case SDLK_LEFT: return ScanCode::Left;
    case SDLK_RIGHT: return ScanCode::Right;
    case SDLK_HOME: return ScanCode::Home;
    case SDLK_END: return ScanCode::End;
    case SDLK_PAGEUP: return ScanCode::PageUp;
    case SDLK_PAGEDOWN: return ScanCode::PageDown;
    case SDLK_INSERT: return ScanCode::Insert;
    case SDLK_DELETE: return ScanCode::Delete;
    default: break;
  }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10)
    return static_cast<uint8_t>(ScanCode::F1 + (key.sym - SDLK_F1));
  // With Num Lock off the keypad is the PC's cursor pad; with it on, its
  // digits arrive as text input. Should the window system's idea of Num
  // Lock differ from SDL's, the text that follows the key in the queue
  // decides, so that one press never gives both.
  if (const uint8_t scan = KeypadScanCode(key.sym);
      scan != 0 && (key.mod & KMOD_NUM) == 0 && !TextInputFollows())
    return scan;
  return 0;
}

// Key presses that give no text input. A key that does give text is left
// to OnTextInput, so that no press is queued twice. Repeats are handled as
// presses, as the PC's typematic made them.
void OnKeyDown(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
    CtrlBreakPressed = true;
    return;
  }
  switch (key.sym) {
    case SDLK_ESCAPE: KeyBufferPushCharacter(27); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: KeyBufferPushCharacter(13); return;
    case SDLK_BACKSPACE: KeyBufferPushCharacter(8); return;
    case SDLK_TAB: KeyBufferPushCharacter(9); return;
    default: break;
  }
  // Ctrl and a letter is a control code, 1..26; the letter is taken from
  // the layout, and no text input comes for it.
  if (ctrl && !alt && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    KeyBufferPushCharacter(static_cast<uint8_t>(key.sym - SDLK_a + 1));
    return;
  }
  if (const uint8_t scan = ExtendedScanCode(key)) KeyBufferPushExtended(scan);
}

// ---- The window's own keys ----------------------------------------------

int WindowedWidth, WindowedHeight;  // the size before fullscreen, to go back to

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

// Alt+Enter and F11 (fullscreen), F12 (screenshot) belong to the window and
// never reach the program. A held key acts once.
bool OnWindowKey(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const bool fullscreen = sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER));
  if (!fullscreen && sym != SDLK_F12) return false;
  if (key.repeat == 0) {
    if (fullscreen) {
      ToggleFullscreen();
    } else {
      ScreenshotWanted = true;
      RepaintWanted = true;  // a waiting ReadKeyByte presents, and so saves
    }
  }
  return true;
}

void HandleEvent(const SDL_Event& e) {
  if (HostClosed) return;  // the run is ending: later input is not wanted
  switch (e.type) {
    case SDL_QUIT:
      CloseHost();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        CloseHost();
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               e.window.event == SDL_WINDOWEVENT_SHOWN ||
               e.window.event == SDL_WINDOWEVENT_RESTORED)
        RepaintWanted = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      EnlargedTexture.reset();  // its contents are gone; it is made afresh
      break;
    case SDL_RENDER_DEVICE_RESET:
      EnlargedTexture.reset();
      PictureTexture.reset();
      break;
    case SDL_TEXTINPUT:
      OnTextInput(e.text.text);
      break;
    case SDL_KEYDOWN:
      if (!OnWindowKey(e.key)) OnKeyDown(e.key.keysym);
      break;
    default:
      break;
  }
}

void PumpEvents() {
  if (!Window) return;
  SDL_Event e;
  while (!HostClosed && SDL_PollEvent(&e)) HandleEvent(e);
}

// ---- The virtual retrace -------------------------------------------------

using Clock = std::chrono::steady_clock;

RetraceClock Retraces;

// The steady clock in nanoseconds, as the retrace clock counts.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Coarse sleeps may oversleep by a millisecond or so; the last stretch
// before a retrace is slept in short steps instead, which keep the wake-up
// close to the retrace without spinning.
constexpr auto CoarseMargin = std::chrono::microseconds(1500);
constexpr auto FineStep = std::chrono::microseconds(100);

void SleepUntil(int64_t deadline_ns) {
  const Clock::time_point deadline{
      std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(deadline_ns))};
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    if (left > CoarseMargin)
      std::this_thread::sleep_for(left - CoarseMargin);
    else
      std::this_thread::sleep_for(std::min<Clock::duration>(left, FineStep));
  }
}

}  // namespace

// ---- The platform functions ----------------------------------------------

void PlatformStartup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the flag is polled; no call need fail
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnTerminate;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // Each console line shows as soon as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void SetMode13h() {
  std::fill(std::begin(VgaScreen), std::end(VgaScreen), uint8_t{0});
  Palette = DefaultVgaPalette();
  ResetBeamPalette(Beam, Palette);
  if (HostClosed) return;  // the user has closed the window: it stays closed

  if (!VideoStarted) {
    // SIGINT is this program's own Ctrl-Break; SDL must not turn it into a
    // quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) NoWindow("no video");
    VideoStarted = true;
    if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
      SDL_SetError("no display to show it on");
      NoWindow("no display");
    }
  }
  if (!Window) OpenWindow();
  // The refreshes count from the switch, and showing the first one's
  // picture (all black) falls within it: what the window system takes to
  // show its first image is not added to the start-up.
  StartRetraces(Retraces, Now());
  Present();
}

void SetTextMode() {
  CloseWindow();
  if (VideoStarted) {
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    VideoStarted = false;
  }
}

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // Shown from the line the beam is on, as the DAC did.
  WriteDacEntry(Palette, Beam, BeamLine(Retraces, Now()), index, red, green, blue);
}

// Sleeps until the next retrace, shows the picture and reads the events.
// Late, it returns at once, so that a slow frame is made up by the next.
void WaitRetrace() {
  CheckBreak();
  if (HostClosed) return;
  SleepUntil(DueRetrace(Retraces, Now()));  // returns at once when already late
  ++Retraces.Next;
  ++Stats.Retraces;
  Present();
  PumpEvents();
  if (Stats.On) ReportFrameStats();
  CheckBreak();
}

// Called about 256 times in 50-100 ms by the heightmap generators, so it
// only reads the clock unless a retrace has passed. Then it shows the
// picture and takes the next retrace after now, without waiting.
//
// There is no display thread: the picture is shown only from here,
// WaitRetrace and a waiting ReadKeyByte, all on the program's one thread,
// between its own writes to VgaScreen and the palette. No timer or signal
// handler touches them (the SIGINT handler only sets a flag), so there is
// no data race; a present sees the memory as the program left it at that
// call, at worst a picture half drawn, as the VGA showed it.
void RefreshPoint() {
  CheckBreak();
  if (HostClosed) return;
  const int64_t passed = PassDueRetraces(Retraces, Now());
  if (passed == 0) return;
  // Writes made in refreshes passed unseen are in force from the start of
  // the one shown.
  if (passed > 1) SettleBeamPalette(Beam);
  Present();
  PumpEvents();
  CheckBreak();
}

bool KeyAvailable() {
  CheckBreak();
  PumpEvents();
  CheckBreak();
  return HostClosed || KeyBufferAvailable();
}

uint8_t ReadKeyByte() {
  CheckBreak();
  PumpEvents();
  CheckBreak();
  if (!KeyBufferAvailable() && Window) {
    // While it waits the display goes on showing the picture, as it is now.
    Present();
    while (!KeyBufferAvailable() && !HostClosed) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 10)) {
        HandleEvent(e);
        PumpEvents();
      }
      CheckBreak();
      if (RepaintWanted && Window) Present();
    }
  }
  // With no window (closed by the user, or never opened) no key can come:
  // the answer is Esc, so that the run ends.
  return KeyBufferAvailable() ? KeyBufferTake() : uint8_t{27};
}

uint16_t FileCreate(const char* name) { return HostFileCreate(name); }
uint16_t FileWriteByte(uint8_t value) { return HostFileWriteByte(value); }
uint16_t FileClose() { return HostFileClose(); }

void ConsoleWriteLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ConsoleWriteErrorLine(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A fatal end leaves the display as it is: no SDL teardown, no destructors.
void ExitProgram(uint8_t code) {
  HostFileAbandon();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }

void HeapFree(void* block, size_t) { std::free(block); }

TimeOfDay GetTimeOfDay() { return LocalTimeOfDay(); }

// Every x86-64 processor does floating point in hardware.
bool CoprocessorPresent() { return true; }
