// Presenting: each refresh drawn by the Linux window's own code (the beam's
// palettes, the sharp scaling or the monitor's look and the border,
// look_drawing.h) into a DIB section the window's size, whose rows drawn
// anew are copied to the window with BitBlt.
//
// A DIB section of 32 bits a pixel, top-down, holds each pixel as the word
// 0x00RRGGBB, the very words the drawing writes: nothing is converted.
//
// BitBlt from a memory DC copies the rows that changed alone; the other way
// measured, StretchDIBits of the whole section each refresh (set
// SCAPE_WIN32_DRAW=stretch, for scripts/measure_windows.sh), costs Wine
// more of a core (docs/performance.md).
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/monitor/look_drawing.h"
#include "host/win32/win32_host.h"

namespace win32_host {
namespace {

struct Drawing {
  HDC Dc = nullptr;  // a memory DC with the section selected
  HBITMAP Section = nullptr;
  HGDIOBJ Previous = nullptr;
  uint32_t* Pixels = nullptr;
  int Width = 0, Height = 0;
};

Drawing Output;
BITMAPINFO OutputInfo;
const bool StretchWhole = [] {
  const char* way = std::getenv("SCAPE_WIN32_DRAW");
  return way != nullptr && std::string_view(way) == "stretch";
}();
LookDrawing Drawing;
ShownPicture Shown;
std::vector<OutputRows> Changed;

void FreeOutput() {
  if (Output.Dc != nullptr) {
    SelectObject(Output.Dc, Output.Previous);
    DeleteDC(Output.Dc);
  }
  if (Output.Section != nullptr) DeleteObject(Output.Section);
  Output = {};
  Shown.Valid = false;
}

// The section for a client area of width x height; false when there is
// none to draw (a minimised window).
bool MakeOutput(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (Output.Section != nullptr && Output.Width == width && Output.Height == height) return true;
  FreeOutput();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 first, as the drawing writes
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  OutputInfo = info;
  void* bits = nullptr;
  Output.Section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (Output.Section == nullptr) return false;
  Output.Dc = CreateCompatibleDC(nullptr);
  Output.Previous = SelectObject(Output.Dc, Output.Section);
  Output.Pixels = static_cast<uint32_t*>(bits);
  Output.Width = width;
  Output.Height = height;
  const window_host::WindowSettings& s = State().Settings;
  PlanLookDrawing(Drawing, width, height,
                  {s.Monitor, window_host::ShowsBorder(s), PictureFit{s.Scale, s.Aspect}});
  return true;
}

// Draws the refresh into the section; the rows drawn anew are in Changed.
bool Draw() {
  RECT client;
  GetClientRect(State().Window, &client);
  if (!MakeOutput(client.right - client.left, client.bottom - client.top)) return false;
  GdiFlush();  // the section's memory is ours again
  Changed.clear();
  DrawLook(Drawing, State().Beam, VgaScreen, Output.Pixels, static_cast<size_t>(Output.Width),
           Shown, Changed);
  return true;
}

}  // namespace

// Shows the refresh just scanned, whatever VgaScreen holds now, and begins
// the next with every palette write so far in force; a minimised window
// draws nothing, but the refresh ends all the same.
void Present() {
  const bool whole = State().RepaintWanted;
  State().RepaintWanted = false;
  if (State().Window != nullptr && Draw()) {
    const HDC dc = GetDC(State().Window);
    if (StretchWhole) {
      StretchDIBits(dc, 0, 0, Output.Width, Output.Height, 0, 0, Output.Width, Output.Height,
                    Output.Pixels, &OutputInfo, DIB_RGB_COLORS, SRCCOPY);
    } else if (whole) {
      BitBlt(dc, 0, 0, Output.Width, Output.Height, Output.Dc, 0, 0, SRCCOPY);
    } else {
      for (const OutputRows& r : Changed)
        BitBlt(dc, 0, r.First, Output.Width, r.Count, Output.Dc, 0, r.First, SRCCOPY);
    }
    ReleaseDC(State().Window, dc);
  }
  // Before the palette settles, so that a screenshot of the window's
  // output draws this refresh as the beam found it.
  if (State().ScreenshotWanted) {
    State().ScreenshotWanted = false;
    SaveScreenshotNow();
  }
  SettleBeamPalette(State().Beam);
}

bool DrawOutputCopy(std::vector<uint32_t>& output, int& width, int& height) {
  return DrawLookCopy(Drawing, State().Beam, VgaScreen, output, width, height);
}

void Repaint(HDC dc) {
  if (Output.Section == nullptr) {
    if (!Draw()) return;
  }
  BitBlt(dc, 0, 0, Output.Width, Output.Height, Output.Dc, 0, 0, SRCCOPY);
}

void ForgetDrawing() { FreeOutput(); }

}  // namespace win32_host
