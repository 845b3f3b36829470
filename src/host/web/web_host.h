// The browser host's pieces, as its files share them. Only the files of
// src/host/web include this; they are the only ones that see Emscripten.
#pragma once

#include <cstdint>
#include <vector>

#include "host/monitor/monitor_look.h"
#include "host/pc/beam_palette.h"
#include "host/pc/default_palette.h"

// What the host asks of the page (page_library.js).
extern "C" {
void scape_page_begin(const uint8_t* screen, const uint8_t* palette, const uint32_t* retraces,
                      const void* camera, const uint8_t* keys, const uint32_t* keys_read);
void scape_page_held(bool paused, bool hidden);
void scape_page_refreshed();
void scape_page_retrace();
int scape_page_behind();
void scape_page_text_mode(bool text);
void scape_page_console_line(const char* text, bool error);
void scape_page_offer_download(const char* name, const uint8_t* data, size_t size);
void scape_page_exit(int code);
}

namespace web_host {

// ---- The machine's state (web_host.cpp) ----------------------------------

extern DacPalette Palette;  // as it is now
extern BeamPalette Beam;    // the refresh being scanned: where each write fell
extern bool CtrlBreakPressed;

// The Pause key's hold: the program stops at its next display call until a
// key press, which is not passed on, resumes it.
bool PausedByUser();
void PauseByUser();
void ResumeByUser();

// ---- The picture (web_presenting.cpp) ------------------------------------

// The newest refresh as the canvas takes it: R, G, B, A bytes in memory
// order, which in wasm's little-endian words is 0xAABBGGRR; and its border
// colours (0x00RRGGBB).
extern std::vector<uint32_t> Picture;
extern BorderColours Border;

constexpr uint32_t Opaque = 0xFF000000u;

// 0x00RRGGBB as the canvas's bytes.
constexpr uint32_t CanvasWord(uint32_t rgb) {
  return Opaque | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}
static_assert(CanvasWord(0x123456u) == 0xFF563412u);

// Shows the refresh scanned up to now, and begins the next one with every
// palette write so far in force.
void Present();
// The look or the border was chosen anew: the canvas is painted anew.
void LookChanged();
// The canvas (false) or the text lines alone (true).
void ShowText(bool text);

// ---- The monitor's look (web_monitor.cpp) --------------------------------

// The page's choice: the sharp picture or the monitor's (crt), and the
// overscan border around the picture or not.
struct MonitorChoice {
  bool Crt = false;
  bool Border = false;
};
extern MonitorChoice Monitor;

// The monitor's plan for a canvas of width x height device pixels and the
// border chosen, made again when either changes.
const MonitorPlan& MonitorPlanFor(int width, int height);

// Keeps the refresh being presented (the screen's bytes, the beam's
// palettes) for the monitor's drawing; before the beam's palette settles.
void KeepRefreshForMonitor();

// The rows of a 2D canvas of width x height device pixels that the
// monitor's look of the kept refresh draws anew (all of them after a new
// size or border), in the canvas's bytes: Height rows from row Y, Pixels
// the first. Drawn only when fresh or new. Changed false: nothing to put.
struct MonitorCanvas {
  bool Changed = false;
  int Y = 0, Height = 0;
  const uint32_t* Pixels = nullptr;
};
MonitorCanvas PaintMonitor(int width, int height, bool fresh);
// The monitor's look of the kept refresh in a recording's frame of
// width x height (with the border chosen): the canvas's bytes.
const uint32_t* RecordMonitor(int width, int height);
// The canvas no longer shows what PaintMonitor drew: all of it is drawn
// at the next paint.
void ForgetMonitorCanvas();

// ---- Keys (web_keys.cpp) -------------------------------------------------

// A key press as the PC's key bytes, from the keyboard or a control of the
// page. A new press while the user has paused resumes the run and is not
// passed on; a repeat of a held key then is dropped.
void PressKey(uint8_t code, bool extended, bool repeat);
void ListenForKeys(bool on);

}  // namespace web_host
