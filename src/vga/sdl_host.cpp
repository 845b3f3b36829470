// The window host: the platform functions over an SDL2 window.
//
// The picture is a 320x200 texture, refreshed from VgaScreen through the
// current palette at each virtual vertical retrace and shown, letterboxed
// at 4:3, in a resizable window. Keys become the PC's key bytes in the
// shared key buffer. This is the only file that sees SDL.
#include <algorithm>
#include <cerrno>  // program_invocation_short_name
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ratio>
#include <string>
#include <string_view>
#include <thread>

#include <SDL.h>
#include <unistd.h>

#include "vga/default_palette.h"
#include "vga/host_files.h"
#include "vga/key_buffer.h"
#include "vga/platform.h"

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

// Outside OpenWindow either all three exist or none: they are made
// together there and go together in CloseWindow.
std::unique_ptr<SDL_Window, WindowDeleter> Window;
std::unique_ptr<SDL_Renderer, RendererDeleter> Renderer;
std::unique_ptr<SDL_Texture, TextureDeleter> Texture;

bool VideoStarted;   // SDL's video subsystem is initialised
bool HostClosed;     // the user closed the window: the run is to end now
bool RepaintWanted;  // the window system lost or rescaled what it showed

constexpr int DefaultWindowWidth = 960;
constexpr int DefaultWindowHeight = 720;

// ---- Palette -------------------------------------------------------------

DacPalette Palette;
// Palette entries as texture pixels (ARGB8888); rebuilt before a present
// whenever the palette has changed since the last one.
uint32_t PixelOf[256];
bool PixelsStale = true;

void RebuildPixels() {
  for (int i = 0; i < 256; ++i) {
    const DacLevels& c = Palette[i];
    PixelOf[i] = 0xFF000000u | uint32_t{DacLevelTo8Bit(c.Red)} << 16 |
                 uint32_t{DacLevelTo8Bit(c.Green)} << 8 | DacLevelTo8Bit(c.Blue);
  }
  PixelsStale = false;
}

// ---- Presenting ----------------------------------------------------------

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect PictureRectangle(int width, int height) {
  SDL_Rect r{};
  if (width * 3 >= height * 4) {  // wider than 4:3: bars left and right
    r.h = height;
    r.w = height * 4 / 3;
  } else {                        // taller: bars above and below
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

// Shows the picture as VgaScreen and the palette hold it now. Whatever is
// half drawn shows half drawn, as it did on the VGA.
void Present() {
  if (!Window) return;
  if (PixelsStale) RebuildPixels();

  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(Texture.get(), nullptr, &pixels, &pitch) == 0) {
    auto* row = static_cast<uint8_t*>(pixels);
    const uint8_t* source = VgaScreen;
    for (int y = 0; y < ScreenHeight; ++y, row += pitch, source += ScreenWidth) {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < ScreenWidth; ++x) out[x] = PixelOf[source[x]];
    }
    SDL_UnlockTexture(Texture.get());
  }

  // Around the picture the window shows the border, which the VGA drew in
  // palette entry 0 (the timing colours rely on that).
  const DacLevels& border = Palette[0];
  SDL_SetRenderDrawColor(Renderer.get(), DacLevelTo8Bit(border.Red),
                         DacLevelTo8Bit(border.Green), DacLevelTo8Bit(border.Blue), 255);
  SDL_RenderClear(Renderer.get());

  // The output size, not the window size, so that a HiDPI window gets its
  // real pixels.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(Renderer.get(), &width, &height) == 0) {
    const SDL_Rect target = PictureRectangle(width, height);
    SDL_RenderCopy(Renderer.get(), Texture.get(), nullptr, &target);
  }
  SDL_RenderPresent(Renderer.get());
  RepaintWanted = false;
}

void CloseWindow() {
  Texture.reset();
  Renderer.reset();
  Window.reset();
}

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

// Whether to trade the renderer for SDL's software one: it is a GL renderer
// that the GL driver rasterises on the processor (as under Xvfb), which
// costs several times what the software renderer drawing straight into the
// X server's image of the window does. Only X11 has that image for certain;
// a driver the user named is kept.
bool SoftwareIsCheaper(SDL_Renderer* renderer) {
  const char* video = SDL_GetCurrentVideoDriver();
  if (video == nullptr || std::string_view(video) != "x11" ||
      SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr)
    return false;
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

// The window is made hidden and shown once its renderer is settled, so
// that a second try is never seen.
void CreateWindowAndRenderer(Uint32 renderer_flags) {
  Window.reset(SDL_CreateWindow(ProgramName().c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, DefaultWindowWidth, DefaultWindowHeight,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                    SDL_WINDOW_HIDDEN));
  if (!Window) NoWindow("no window");
  Renderer.reset(SDL_CreateRenderer(Window.get(), -1, renderer_flags));
}

void OpenWindow() {
  // No vsync, whatever the environment asks: the virtual retrace sets the
  // pace, and a monitor's refresh would be a second, different clock.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  CreateWindowAndRenderer(SDL_RENDERER_ACCELERATED);
  if (Renderer && SoftwareIsCheaper(Renderer.get())) {
    CloseWindow();
    // The software renderer's picture goes to the X server directly, not
    // through GL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    CreateWindowAndRenderer(SDL_RENDERER_SOFTWARE);
    if (!Renderer) {
      CloseWindow();
      CreateWindowAndRenderer(SDL_RENDERER_ACCELERATED);
    }
  }
  if (!Renderer) Renderer.reset(SDL_CreateRenderer(Window.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!Renderer) NoWindow("no renderer");
  SDL_RenderSetVSync(Renderer.get(), 0);
  Texture.reset(SDL_CreateTexture(Renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight));
  if (!Texture) NoWindow("no texture");
  SDL_SetTextureScaleMode(Texture.get(), SDL_ScaleModeNearest);
  SDL_ShowWindow(Window.get());
  SDL_StartTextInput();
}

// ---- Break ---------------------------------------------------------------

volatile std::sig_atomic_t InterruptSignalled;  // set by the SIGINT handler only
bool CtrlBreakPressed;

extern "C" void OnInterrupt(int) { InterruptSignalled = 1; }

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
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        RepaintWanted = true;
      break;
    case SDL_TEXTINPUT:
      OnTextInput(e.text.text);
      break;
    case SDL_KEYDOWN:
      OnKeyDown(e.key.keysym);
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

// One refresh of mode 13h: 800 dots a line, 449 lines, at a 25.175 MHz dot
// clock (70.086 Hz). In nanoseconds this is the exact fraction
// 14368000000 / 1007.
using RefreshNanoseconds =
    std::ratio_multiply<std::ratio<800 * 449, 25'175'000>, std::giga>;
constexpr int64_t RefreshNum = RefreshNanoseconds::num;
constexpr int64_t RefreshDen = RefreshNanoseconds::den;
static_assert(RefreshNum == 14'368'000'000 && RefreshDen == 1007);

// Retrace n is at Epoch + n refreshes, computed afresh from n each time so
// that no rounding accumulates. Splitting n by the denominator keeps the
// product far from overflowing (centuries of refreshes).
Clock::time_point Epoch;
int64_t NextRetrace;  // the number of the next retrace to come
bool RetraceStarted;

Clock::time_point RetraceTime(int64_t n) {
  return Epoch + std::chrono::nanoseconds((n / RefreshDen) * RefreshNum +
                                          (n % RefreshDen) * RefreshNum / RefreshDen);
}

void RestartRetraces(Clock::time_point now) {
  Epoch = now;
  NextRetrace = 0;
  RetraceStarted = true;
}

// A program that fell this far behind (a stall, a suspended process) starts
// the retraces afresh rather than racing through the ones it missed.
constexpr auto StallLimit = std::chrono::milliseconds(500);

// The next retrace's time, after restarting the count if behind by a stall.
Clock::time_point DueRetrace(Clock::time_point now) {
  if (!RetraceStarted || now - RetraceTime(NextRetrace) > StallLimit) RestartRetraces(now);
  return RetraceTime(NextRetrace);
}

// Coarse sleeps may oversleep by a millisecond or so; the last stretch
// before a retrace is slept in short steps instead, which keep the wake-up
// close to the retrace without spinning.
constexpr auto CoarseMargin = std::chrono::microseconds(1500);
constexpr auto FineStep = std::chrono::microseconds(100);

void SleepUntil(Clock::time_point deadline) {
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
  // Each console line shows as soon as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void SetMode13h() {
  std::fill(std::begin(VgaScreen), std::end(VgaScreen), uint8_t{0});
  Palette = DefaultVgaPalette();
  PixelsStale = true;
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
  Present();
  RestartRetraces(Clock::now());
  NextRetrace = 1;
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
  // The DAC keeps the low six bits of each level.
  Palette[index] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63),
                    static_cast<uint8_t>(blue & 63)};
  PixelsStale = true;
}

// Sleeps until the next retrace, shows the picture and reads the events.
// Late, it returns at once, so that a slow frame is made up by the next.
void WaitRetrace() {
  CheckBreak();
  if (HostClosed) return;
  const Clock::time_point due = DueRetrace(Clock::now());
  SleepUntil(due);  // returns at once when already late
  ++NextRetrace;
  Present();
  PumpEvents();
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
  const Clock::time_point now = Clock::now();
  if (now < DueRetrace(now)) return;
  while (RetraceTime(NextRetrace) <= now) ++NextRetrace;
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

TimeOfDay GetTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
          static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_nsec / 10'000'000)};
}

// Every x86-64 processor does floating point in hardware.
bool CoprocessorPresent() { return true; }
