// Presenting: the two ways of drawing the picture into the window, the
// choice between them, the notice over the picture and the pace of
// presenting. The window itself is window_life.cpp's.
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

#include "host/options/window_settings.h"
#include "host/picture/picture_scaling.h"
#include "host/picture/screen_notice.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {
namespace {

struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// Outside OpenWindow the window has a renderer (which draws with render
// targets), or none (drawn through its surface), or there is no window.
// The textures and the staging surface are made when first needed and go
// before the renderer and the window (ForgetDrawing).
std::unique_ptr<SDL_Texture, TextureDeleter> PictureTexture;   // 320x200, streamed
std::unique_ptr<SDL_Texture, TextureDeleter> EnlargedTexture;  // 320m x 200n target
std::unique_ptr<SDL_Surface, SurfaceDeleter> StagingSurface;   // for an odd surface format
std::unique_ptr<SDL_Texture, TextureDeleter> NoticeTexture;    // the notice's box, streamed
std::unique_ptr<SDL_Texture, TextureDeleter> OutputTexture;    // the host's output, streamed
std::vector<uint32_t> NoticePixels;
// What the output texture holds, and what a picture drew anew in it.
ShownPicture OutputShown;
std::vector<OutputRows> OutputChanged;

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

BorderColours Border;  // for the renderer's border
// The surface's drawing (planned and drawn by window_output.cpp): what it
// shows, and what a picture drew anew.
ShownPicture Shown;
std::vector<OutputRows> Changed;
std::vector<SDL_Rect> ChangedRects;
const SDL_Surface* ShownSurface;  // the surface Shown describes
// The notice drawn over the surface's picture, and its text.
NoticeBox ShownBox;
std::string ShownText;

// The size to draw for: the output's, within the window's size as the
// display's server reports it where it does (SDL's may be the one it
// asked for and never got, or not yet got).
void OutputSize(int& width, int& height) {
  int w = 0, h = 0;
  if (!SizeOnDisplay(w, h) || w <= 0 || h <= 0) return;
  width = std::min(width, w);
  height = std::min(height, h);
}

PictureFit Fit() { return {State().Settings.Scale, State().Settings.Aspect}; }

// Picture words are 0x00RRGGBB: SDL's RGB888, which has no alpha to blend.
constexpr Uint32 PictureFormat = SDL_PIXELFORMAT_RGB888;

SDL_Texture* MakeTexture(int access, int width, int height, SDL_ScaleMode scale) {
  SDL_Texture* t = SDL_CreateTexture(WindowRenderer(), PictureFormat, access, width, height);
  if (t != nullptr) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, scale);
  }
  return t;
}

void SetDrawColour(uint32_t colour) {
  SDL_SetRenderDrawColor(WindowRenderer(), static_cast<Uint8>(colour >> 16),
                         static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255);
}

void FillRectangle(int x, int y, int w, int h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  SetDrawColour(colour);
  const SDL_Rect r{x, y, w, h};
  SDL_RenderFillRect(WindowRenderer(), &r);
}

// The output drawn here into the window's surface, which is fetched afresh
// each time (a resize replaces it); only what changed since the surface's
// last picture is drawn and sent to the window system, everything after a
// resize or when the window system asks for a repaint. A surface of another
// format than the picture words' is drawn through a staging surface SDL
// converts from (an ARGB one among them: the words' zero alpha is not to
// reach a compositor).
void DrawOnSurface(const BeamPalette& beam, const uint8_t* screen) {
  SDL_Surface* surface = SDL_GetWindowSurface(ShownWindow());
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  int width = surface->w, height = surface->h;
  OutputSize(width, height);
  if (PlanOutputDrawing(width, height)) {
    StagingSurface.reset();
    Shown.Valid = false;  // the rows held are another size's
  }
  SDL_Surface* target = surface;
  if (surface->format->format != PictureFormat) {
    if (!StagingSurface)
      StagingSurface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, PictureFormat));
    if (!StagingSurface) return;
    target = StagingSurface.get();
  }
  // A notice that goes or moves leaves the picture under it to be drawn.
  const NoticeBox notice = PlaceNotice(ShownNotice(), width, height);
  if (target != ShownSurface || State().RepaintWanted || notice != ShownBox) Shown.Valid = false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  Changed.clear();
  auto* pixels = static_cast<uint32_t*>(target->pixels);
  const size_t pitch = static_cast<size_t>(target->pitch) / 4;
  DrawOutput(beam, screen, pixels, pitch, Shown, Changed);
  // Drawn again over what was drawn under it, or when its text changed.
  const int top = std::clamp(notice.Y, 0, height);
  const int bottom = std::clamp(notice.Y + notice.Height, top, height);
  const bool under = std::any_of(Changed.begin(), Changed.end(), [&](const OutputRows& r) {
    return r.First < bottom && r.First + r.Count > top;
  });
  if (notice.Scale > 0 && bottom > top && (under || ShownNotice() != ShownText)) {
    DrawNotice(ShownNotice(), notice, pixels, pitch, width, height);
    Changed.push_back({top, bottom - top});
  }
  ShownBox = notice;
  ShownText = ShownNotice();
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  ShownSurface = target;
  CountPicture();
  if (Changed.empty()) return;
  ChangedRects.clear();
  for (const OutputRows& r : Changed) ChangedRects.push_back({0, r.First, width, r.Count});
  for (SDL_Rect& r : ChangedRects)
    if (target != surface) SDL_BlitSurface(target, &r, surface, &r);
  SDL_UpdateWindowSurfaceRects(ShownWindow(), ChangedRects.data(),
                               static_cast<int>(ChangedRects.size()));
}

// The notice over the renderer's output: its box drawn as onto an output
// of the box's size, streamed and copied to its place. False when a
// texture cannot be had.
bool DrawNoticeWithTargets(int width, int height) {
  const std::string& text = ShownNotice();
  NoticeBox box = PlaceNotice(text, width, height);
  if (box.Scale == 0) return true;
  const SDL_Rect place{box.X, box.Y, box.Width, box.Height};
  box.X = box.Y = 0;
  NoticePixels.resize(static_cast<size_t>(box.Width) * static_cast<size_t>(box.Height));
  DrawNotice(text, box, NoticePixels.data(), static_cast<size_t>(box.Width), box.Width, box.Height);
  int w = 0, h = 0;
  if (NoticeTexture) SDL_QueryTexture(NoticeTexture.get(), nullptr, nullptr, &w, &h);
  if (w != box.Width || h != box.Height)
    NoticeTexture.reset(
        MakeTexture(SDL_TEXTUREACCESS_STREAMING, box.Width, box.Height, SDL_ScaleModeNearest));
  if (!NoticeTexture ||
      SDL_UpdateTexture(NoticeTexture.get(), nullptr, NoticePixels.data(), box.Width * 4) != 0)
    return false;
  SDL_RenderCopy(WindowRenderer(), NoticeTexture.get(), nullptr, &place);
  return true;
}

// The monitor's look, or the border around the sharp picture, through a
// renderer: the host draws the whole output (window_output.cpp) into a
// texture of its size, streamed and copied as it is, the notice over it.
// False when a texture cannot be had.
bool DrawOutputWithTargets(const BeamPalette& beam, const uint8_t* screen, int width, int height) {
  int w = 0, h = 0;
  if (OutputTexture) SDL_QueryTexture(OutputTexture.get(), nullptr, nullptr, &w, &h);
  if (PlanOutputDrawing(width, height) || w != width || h != height) {
    OutputTexture.reset();
    OutputTexture.reset(
        MakeTexture(SDL_TEXTUREACCESS_STREAMING, width, height, SDL_ScaleModeNearest));
  }
  if (!OutputTexture) return false;
  void* pixels = nullptr;
  int pitch = 0;
  // A streamed texture's memory is not kept from one lock to the next.
  OutputShown.Valid = false;
  if (SDL_LockTexture(OutputTexture.get(), nullptr, &pixels, &pitch) != 0) return false;
  OutputChanged.clear();
  DrawOutput(beam, screen, static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / 4,
             OutputShown, OutputChanged);
  SDL_UnlockTexture(OutputTexture.get());
  SDL_RenderCopy(WindowRenderer(), OutputTexture.get(), nullptr, nullptr);
  if (!DrawNoticeWithTargets(width, height)) return false;
  SDL_RenderPresent(WindowRenderer());
  CountPicture();
  return true;
}

// The picture streamed at 320x200, enlarged into the target, filtered down
// by the renderer; the border drawn as rectangles. False when a texture
// cannot be had.
bool DrawWithTargets(const BeamPalette& beam, const uint8_t* screen) {
  // The output size, not the window size, so that a HiDPI window gets its
  // real pixels.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(WindowRenderer(), &width, &height) != 0 || width <= 0 ||
      height <= 0)
    return true;  // nothing to draw on
  OutputSize(width, height);
  if (State().Settings.Monitor == MonitorLook::Crt || ShowsBorder(State().Settings))
    return DrawOutputWithTargets(beam, screen, width, height);
  const PictureLayout p =
      LayOutPicture(width, height, Fit(), WindowRendererInfo().max_texture_width,
                    WindowRendererInfo().max_texture_height);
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
  if (!p.Exact() && State().Settings.Scale == Scaling::Sharp) {
    int w = 0, h = 0;
    if (EnlargedTexture) SDL_QueryTexture(EnlargedTexture.get(), nullptr, nullptr, &w, &h);
    if (w != ScreenWidth * p.FactorX || h != ScreenHeight * p.FactorY) {
      EnlargedTexture.reset();
      EnlargedTexture.reset(MakeTexture(SDL_TEXTUREACCESS_TARGET, ScreenWidth * p.FactorX,
                                        ScreenHeight * p.FactorY, SDL_ScaleModeLinear));
      if (!EnlargedTexture) return false;
    }
    if (SDL_SetRenderTarget(WindowRenderer(), EnlargedTexture.get()) != 0) return false;
    SDL_RenderCopy(WindowRenderer(), PictureTexture.get(), nullptr, nullptr);
    SDL_SetRenderTarget(WindowRenderer(), nullptr);
    shown = EnlargedTexture.get();
  }

  // Above and below in one colour each; beside the picture in runs of
  // output rows whose source rows share entry 0.
  SetDrawColour(Border.Top);
  SDL_RenderClear(WindowRenderer());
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
  SDL_RenderCopy(WindowRenderer(), shown, nullptr, &target);
  if (!DrawNoticeWithTargets(width, height)) return false;
  SDL_RenderPresent(WindowRenderer());
  CountPicture();
  return true;
}

bool WindowShown() {
  return (SDL_GetWindowFlags(ShownWindow()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

}  // namespace

void ForgetTextures(bool all) {
  EnlargedTexture.reset();
  if (all) {
    PictureTexture.reset();
    NoticeTexture.reset();
    OutputTexture.reset();
  }
}

namespace {

// Draws a refresh in the window, one way or the other.
void DrawPicture(const BeamPalette& beam, const uint8_t* screen) {
  if (WindowShown()) {
    if (WindowRenderer() != nullptr && !DrawWithTargets(beam, screen)) {
      // No render target to be had: the host draws from now on. The window
      // surface is not to be used while the window has a renderer.
      ForgetTextures(true);
      DropWindowRenderer();
    }
    if (WindowRenderer() == nullptr) DrawOnSurface(beam, screen);
  }
  State().RepaintWanted = false;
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
  if (WindowOpen()) {
    if (State().Settings.Present == Presenting::Vsync) {
      std::copy_n(VgaScreen, ScreenPixels, Finished.Screen.begin());
      Finished.Beam = State().Beam;
      Finished.Shown = false;
    } else {
      DrawPicture(State().Beam, VgaScreen);
    }
  }
  // Before the beam settles: a screenshot of the output draws this refresh
  // with its palettes as the beam found them.
  if (State().ScreenshotWanted) SaveScreenshotNow();
  SettleBeamPalette(State().Beam);
}

void ShowNewestPicture() {
  if (State().Settings.Present != Presenting::Vsync || !WindowOpen() ||
      (Finished.Shown && !State().RepaintWanted))
    return;
  DrawPicture(Finished.Beam, Finished.Screen.data());
  Finished.Shown = true;
}

void ShowNoticeNow() {
  if (!WindowOpen()) return;
  if (State().Settings.Present == Presenting::Vsync)
    DrawPicture(Finished.Beam, Finished.Screen.data());
  else
    DrawPicture(State().Beam, VgaScreen);
}

void ForgetDrawing() {
  StagingSurface.reset();
  ForgetTextures(true);
  ForgetOutputPlan();
  OutputShown.Valid = false;
  Shown.Valid = false;
  ShownSurface = nullptr;
  ShownBox = {};
}

}  // namespace window_host
