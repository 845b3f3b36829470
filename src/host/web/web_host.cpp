// The browser host: the platform functions in a web page, through
// Emscripten.
//
// The program keeps its blocking shape and runs under Asyncify: the retrace
// wait sleeps with emscripten_sleep, and so do a refresh point that finds a
// refresh due and a wait for a key. Those sleeps are the only moments the
// page has control, to paint the canvas and to deliver key events; between
// them the program runs alone, so nothing else ever touches VgaScreen, the
// palette or the key buffer while the engine uses them.
//
// Pause (the key, or the page's button) and a hidden page hold the run at
// its next display call: the picture stays, the retrace clock stands still,
// and on resuming the run goes on from the refresh it stopped at, with no
// frame made up. A recording whose encoder is behind holds it the same way
// before its next retrace, until the page has room for that frame
// (scape_page_behind), so that no frame is ever lost. "Text mode" is the
// page: the canvas gives way to the console lines. The dump file is
// written to Emscripten's in-memory file system and, once complete,
// offered as a download.
//
// The files: this one (the platform functions, pacing, pausing),
// web_presenting.cpp (the canvas), web_monitor.cpp (the monitor's look),
// web_keys.cpp (keys), page_library.js (what the host asks of the page).
// The page is web/.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/pc/beam_palette.h"
#include "host/pc/default_palette.h"
#include "host/pc/host_files.h"
#include "host/pc/key_buffer.h"
#include "host/pc/local_time.h"
#include "host/pc/retrace_clock.h"
#include "host/web/web_host.h"
#include "platform.h"
#include "shared_state.h"

namespace web_host {

DacPalette Palette;
BeamPalette Beam;
bool CtrlBreakPressed;

static_assert(sizeof(DacPalette) == 768, "the page reads the palette as 768 bytes");
static_assert(sizeof(CameraState) == 12, "the page reads the camera as six 16-bit fields");

namespace {

// ---- Giving the page control ---------------------------------------------

double LastYield;  // when the page last had control, in ms

// A run that is always late never sleeps; past this it still lets the page
// have control now and then, so that it paints and takes keys.
constexpr double StarvationLimitMs = 100;

// Sleeps at least the given time; the page runs meanwhile.
void YieldToPage(unsigned ms) {
  emscripten_sleep(ms);
  LastYield = emscripten_get_now();
}

// ---- The virtual retrace -------------------------------------------------

RetraceClock Retraces;
uint32_t RetracesWaited;  // WaitRetrace calls, for the page

// The page's clock (emscripten_get_now(), in ms with a fraction) in
// nanoseconds, as the retrace clock counts.
int64_t Now() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// The timer may wake a little early by the page's clock; it is then asked
// again, so that no retrace comes before its time.
void SleepUntil(int64_t deadline) {
  for (int64_t left; (left = deadline - Now()) > 0;)
    YieldToPage(static_cast<unsigned>((left + 999'999) / 1'000'000));
}

// ---- Break ---------------------------------------------------------------

// Ctrl-Break ends the program at the next display or keyboard call, as the
// DOS break check did.
void CheckBreak() {
  if (!CtrlBreakPressed) return;
  KeyBufferClear();
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

// ---- Holding the run -----------------------------------------------------

bool UserPaused;  // the Pause key or button, until the next key press
bool PageHidden;  // the page is not visible, until it is again
bool Exited;

// How often a held run looks whether it may go on. Holding costs nothing
// meanwhile: the program sleeps.
constexpr unsigned HoldPollMs = 20;
// The same for a run held for a recording: the encoder still has a few
// frames queued meanwhile, so it never waits idle for the run.
constexpr unsigned BehindPollMs = 1;

void ReportHold() { scape_page_held(UserPaused, PageHidden); }

// Whether the run is held: paused or the page hidden, and at a retrace
// also while the page has no room yet for the next one's frame (a
// recording's encoder is behind). The last holds the flight rather than
// lose a frame: it goes on at the encoder's pace.
bool Held(bool at_retrace) {
  return UserPaused || PageHidden || (at_retrace && scape_page_behind() != 0);
}

// Holds the run here while it is held. The time held is taken out of the
// retrace clock, so that the refresh due when the hold began is due as
// long after it ends, and nothing is made up. A pause that comes while a
// recording holds the run holds it at the same frame: no frame is made
// after the key.
void HoldWhileHeld(bool at_retrace) {
  if (!Held(at_retrace)) return;
  const int64_t from = Now();
  while (Held(at_retrace)) {
    YieldToPage(UserPaused || PageHidden ? HoldPollMs : BehindPollMs);
    CheckBreak();
  }
  HoldRetraces(Retraces, Now() - from);
}

// ---- Keys read, for the page ---------------------------------------------

uint8_t KeysRead[256];  // the last 256 bytes ReadKeyByte gave, by count mod 256
uint32_t KeysReadCount;

// How often a wait for a key looks at the buffer.
constexpr unsigned KeyPollMs = 10;

// ---- The dump file -------------------------------------------------------

std::string FileName;  // of the file being written

// The file as it now stands in the in-memory file system, as a download.
void OfferFile(const std::string& name) {
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) return;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  const auto slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  scape_page_offer_download(base.c_str(), bytes.data(), bytes.size());
}

}  // namespace

bool PausedByUser() { return UserPaused; }

void PauseByUser() {
  if (Exited || UserPaused) return;
  UserPaused = true;
  ReportHold();
}

void ResumeByUser() {
  if (!UserPaused) return;
  UserPaused = false;
  ReportHold();
}

}  // namespace web_host

using namespace web_host;

// ---- Called by the page --------------------------------------------------

// The Pause button: holds the run, or resumes it when held.
extern "C" EMSCRIPTEN_KEEPALIVE void scape_toggle_pause() {
  UserPaused ? ResumeByUser() : PauseByUser();
}

// The page was hidden or shown again.
extern "C" EMSCRIPTEN_KEEPALIVE void scape_set_hidden(int hidden) {
  if (PageHidden == (hidden != 0)) return;
  PageHidden = hidden != 0;
  ReportHold();
}

// ---- The platform functions ----------------------------------------------

// A page has no command line: the machine is the browser's as it is.
void SetUpMachine(int, char*[]) {}

void PlatformStartup() {
  ListenForKeys(true);
  LastYield = emscripten_get_now();
  scape_page_begin(VgaScreen, reinterpret_cast<const uint8_t*>(Palette.data()), &RetracesWaited,
                   &Camera, KeysRead, &KeysReadCount);
}

void SetMode13h() {
  std::fill(std::begin(VgaScreen), std::end(VgaScreen), uint8_t{0});
  Palette = DefaultVgaPalette();
  ResetBeamPalette(Beam, Palette);
  ShowText(false);
  Present();
  StartRetraces(Retraces, Now());
}

void SetTextMode() { ShowText(true); }

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // Shown from the line the beam is on, as the DAC did.
  WriteDacEntry(Palette, Beam, BeamLine(Retraces, Now()), index, red, green, blue);
}

// The refresh is handed to the canvas before the sleep rather than after:
// the program is held here until the retrace, so nothing can change in
// between, and the page can paint it while the program sleeps (or at once,
// as a frame of a recording: one for each retrace waited for). Late, it
// returns at once, so that a slow frame is made up by the next. A hold
// begins after the sleep: the refresh just presented stays on the canvas,
// and a recording that is behind has had the sleep to catch up.
void WaitRetrace() {
  CheckBreak();
  const int64_t now = Now();
  const int64_t due = DueRetrace(Retraces, now);
  Present();
  ++RetracesWaited;
  scape_page_retrace();
  if (now < due)
    SleepUntil(due);
  else if (emscripten_get_now() - LastYield > StarvationLimitMs)
    YieldToPage(0);
  HoldWhileHeld(true);
  ++Retraces.Next;
  CheckBreak();
}

// Called about 256 times in a fraction of a second by the heightmap
// generators, so it only reads the clock unless a retrace has passed. Then
// it shows the picture, takes the next retrace after now and lets the page
// paint it, without waiting longer than that.
void RefreshPoint() {
  CheckBreak();
  const int64_t passed = PassDueRetraces(Retraces, Now());
  if (passed == 0) return;
  // Writes made in refreshes passed unseen are in force from the start of
  // the one shown.
  if (passed > 1) SettleBeamPalette(Beam);
  Present();
  YieldToPage(0);
  HoldWhileHeld(false);
  CheckBreak();
}

bool KeyAvailable() {
  CheckBreak();
  return KeyBufferAvailable();
}

uint8_t ReadKeyByte() {
  CheckBreak();
  if (!KeyBufferAvailable()) {
    // While it waits the page goes on showing the picture, as it is now.
    Present();
    while (!KeyBufferAvailable()) {
      YieldToPage(KeyPollMs);
      CheckBreak();
    }
  }
  const uint8_t byte = KeyBufferTake();
  KeysRead[KeysReadCount++ & 255u] = byte;
  return byte;
}

uint16_t FileCreate(const char* name) {
  FileName = name;
  return HostFileCreate(name);
}

uint16_t FileWriteByte(uint8_t value) { return HostFileWriteByte(value); }

uint16_t FileClose() {
  const uint16_t result = HostFileClose();
  if (result == 0) OfferFile(FileName);
  return result;
}

void ConsoleWriteLine(const char* text) { scape_page_console_line(text, false); }

void ConsoleWriteErrorLine(const char* text) { scape_page_console_line(text, true); }

// The run ends here and the page stays as it is, the display not restored,
// with the exit code shown; keys are the browser's again.
void ExitProgram(uint8_t code) {
  HostFileAbandon();
  ListenForKeys(false);
  Exited = true;
  UserPaused = false;
  scape_page_exit(code);
  emscripten_force_exit(code);
}

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }

void HeapFree(void* block, size_t) { std::free(block); }

TimeOfDay GetTimeOfDay() { return LocalTimeOfDay(); }

// WebAssembly does double-precision arithmetic in its core instruction set.
bool CoprocessorPresent() { return true; }
