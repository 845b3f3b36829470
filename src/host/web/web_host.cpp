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
// The picture goes to a 320x200 canvas that the page scales to 4:3 with
// sharp pixels, each row in the palette the beam found there
// (beam_palette.h), with the border beside it in entry 0. "Text mode" is
// the page: the canvas gives way to the console lines. The dump file is
// written to Emscripten's in-memory file system and, once complete,
// offered as a download. The page is web/scape.html.in; this file is the
// only one that sees Emscripten.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/beam_palette.h"
#include "host/common/default_palette.h"
#include "host/common/host_files.h"
#include "host/common/key_buffer.h"
#include "host/common/local_time.h"
#include "host/common/retrace_clock.h"
#include "vga/platform.h"

// ---- The page ------------------------------------------------------------
//
// The page's elements by id: "frame" (the border, around the canvas),
// "screen" (the canvas), "console" (the text lines), "download" (a link)
// and "status" (a line for the exit code). A missing element is skipped.
// Module.scape* are the page's view of the run, for tests and for the page
// itself.
//
// The bodies of EM_JS are JavaScript, which clang-format would mangle.
// clang-format off

// Makes the run visible to the page: the display memory, the palette as
// 256 level triples and the count of retraces waited for.
EM_JS(void, PageBegin, (const uint8_t* screen, const uint8_t* palette, const uint32_t* retraces), {
  Module.scapeScreen = () => ({
    screen: HEAPU8.slice(screen, screen + 64000),
    palette: HEAPU8.slice(palette, palette + 768),
  });
  Module.scapeRetraces = () => HEAPU32[retraces >> 2];
  Module.scapeStarted = true;
  const status = document.getElementById('status');
  if (status) status.textContent = 'running';
});

// Puts 320x200 RGBA pixels on the canvas. The image is a view of the wasm
// memory, made again only if the memory was replaced.
EM_JS(void, PageShowPicture, (const uint8_t* rgba), {
  const page = Module.scapePage || (Module.scapePage = {});
  if (!page.context) {
    const canvas = document.getElementById('screen');
    if (!canvas) return;
    page.context = canvas.getContext('2d', {alpha: false});
  }
  if (!page.image || page.image.data.buffer !== HEAPU8.buffer || page.imageAt !== rgba) {
    page.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
    page.imageAt = rgba;
  }
  page.context.putImageData(page.image, 0, 0);
});

// The border in entry 0: words (0x00RRGGBB) for above the picture, beside
// each of its 200 rows and below it, laid on the frame as a gradient of
// hard stops. The frame's padding is --border wide on every side, so row y
// spans --border + (100% - 2 --border) * y / 200 onwards.
EM_JS(void, PageShowBorder, (const uint32_t* words), {
  const frame = document.getElementById('frame');
  if (!frame) return;
  const colours = HEAPU32.subarray(words >> 2, (words >> 2) + 202);
  const css = (w) => '#' + w.toString(16).padStart(6, '0');
  const at = (row) => 'calc(var(--border) + (100% - 2 * var(--border)) * ' + row / 200 + ')';
  const edge = (i) => (i === 0 ? '0%' : i === 202 ? '100%' : at(i - 1));
  const stops = [];
  for (let i = 0; i < 202;) {
    let end = i + 1;
    while (end < 202 && colours[end] === colours[i]) ++end;
    stops.push(css(colours[i]) + ' ' + edge(i) + ' ' + edge(end));
    i = end;
  }
  frame.style.backgroundColor = css(colours[0]);
  frame.style.backgroundImage = stops.length > 1 ? 'linear-gradient(' + stops.join(', ') + ')' : 'none';
});

// Shows the canvas (false) or the text lines alone (true).
EM_JS(void, PageTextMode, (bool text), {
  const frame = document.getElementById('frame');
  if (frame) frame.hidden = text;
});

EM_JS(void, PageConsoleLine, (const char* text, bool error), {
  const line = UTF8ToString(text);
  (error ? console.error : console.log)(line);
  const console_block = document.getElementById('console');
  if (!console_block) return;
  const element = document.createElement('div');
  element.textContent = line;
  if (error) element.className = 'error';
  console_block.appendChild(element);
});

// Offers bytes as a download under the given name; a later offer replaces
// an earlier one.
EM_JS(void, PageOfferDownload, (const char* name, const uint8_t* data, size_t size), {
  const link = document.getElementById('download');
  if (!link) return;
  const file = UTF8ToString(name);
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([HEAPU8.slice(data, data + size)], {type: 'application/octet-stream'}));
  link.download = file;
  link.textContent = 'download ' + file + ' (' + size + ' bytes)';
  link.hidden = false;
});

EM_JS(void, PageExit, (int code), {
  Module.scapeExitCode = code;
  const status = document.getElementById('status');
  if (status) status.textContent = 'exit code ' + code;
});
// clang-format on

namespace {

// ---- Palette and picture -------------------------------------------------

DacPalette Palette;  // as it is now: the test hook reads it
BeamPalette Beam;    // the refresh being scanned: where each write fell
bool TextShown;      // the page shows the text lines instead of the canvas

static_assert(sizeof(DacPalette) == 768, "the page reads the palette as 768 bytes");

std::vector<uint32_t> PictureWords(ScreenPixels);  // 0x00RRGGBB
std::vector<uint32_t> CanvasPixels(ScreenPixels);  // R, G, B, A bytes in memory order
BorderColours Border;
std::array<uint32_t, 202> BorderShown;  // top, the rows, bottom, as last given to the page
bool BorderKnown;

// wasm is little-endian: a word 0xAABBGGRR is the bytes R, G, B, A.
constexpr uint32_t CanvasPixel(uint32_t word) {
  return 0xFF000000u | (word & 0xFFu) << 16 | (word & 0xFF00u) | (word >> 16 & 0xFFu);
}

// Shows the refresh scanned up to now, and begins the next one with every
// palette write so far in force.
void Present() {
  ComposeRefresh(Beam, VgaScreen, PictureWords.data(), ScreenWidth, Border);
  SettleBeamPalette(Beam);
  if (TextShown) return;
  std::transform(PictureWords.begin(), PictureWords.end(), CanvasPixels.begin(), CanvasPixel);
  PageShowPicture(reinterpret_cast<const uint8_t*>(CanvasPixels.data()));

  std::array<uint32_t, 202> border;
  border.front() = Border.Top;
  std::copy(Border.Row.begin(), Border.Row.end(), border.begin() + 1);
  border.back() = Border.Bottom;
  if (!BorderKnown || border != BorderShown) {
    BorderShown = border;
    BorderKnown = true;
    PageShowBorder(BorderShown.data());
  }
}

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

bool CtrlBreakPressed;

// Ctrl-Break ends the program at the next display or keyboard call, as the
// DOS break check did.
void CheckBreak() {
  if (!CtrlBreakPressed) return;
  KeyBufferClear();
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

// ---- Keys ----------------------------------------------------------------

struct NamedKey {
  std::string_view Name;  // KeyboardEvent.key
  uint8_t Scan;
};

// Keys without a character, by the name the browser gives them. The
// keypad with Num Lock off arrives under these names too; with it on, its
// digits arrive as characters.
constexpr NamedKey ExtendedKeys[] = {
    {"ArrowUp", ScanCode::Up},     {"ArrowDown", ScanCode::Down},
    {"ArrowLeft", ScanCode::Left}, {"ArrowRight", ScanCode::Right},
    {"Home", ScanCode::Home},      {"End", ScanCode::End},
    {"PageUp", ScanCode::PageUp},  {"PageDown", ScanCode::PageDown},
    {"Insert", ScanCode::Insert},  {"Delete", ScanCode::Delete},
};

// The scan code of F1..F10, or 0.
uint8_t FunctionKeyScanCode(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 10) return 0;
  return static_cast<uint8_t>(ScanCode::F1 + number - 1);
}

uint8_t ExtendedScanCode(std::string_view key) {
  for (const NamedKey& k : ExtendedKeys)
    if (k.Name == key) return k.Scan;
  return 0;
}

struct CharacterKey {
  std::string_view Name;  // KeyboardEvent.key
  uint8_t Code;
  bool Prevent;  // the browser's own action for it is prevented
};

// Keys whose name is not their character. Tab keeps moving the focus.
constexpr CharacterKey NamedCharacters[] = {
    {"Escape", 27, true}, {"Enter", 13, true}, {"Backspace", 8, true}, {"Tab", 9, false}};

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A key press as the PC's key bytes, the same as the window gives. The
// answer tells whether the browser's own action is to be prevented: it is
// for the keys that would otherwise scroll or search the page, but not
// for F1..F10, Tab and the Ctrl and Meta combinations, which stay the
// browser's as well. Repeats are presses, as the PC's typematic made them.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
  const std::string_view key(e->key);
  const std::string_view code(e->code);
  const bool ctrl = e->ctrlKey != 0;
  const bool alt = e->altKey != 0;
  const bool meta = e->metaKey != 0;
  // Ctrl+Pause is Ctrl+Break; some browsers name it Cancel.
  if (ctrl && (key == "Pause" || key == "Cancel" || code == "Pause")) {
    CtrlBreakPressed = true;
    return EM_TRUE;
  }
  for (const CharacterKey& k : NamedCharacters) {
    if (k.Name == key) {
      KeyBufferPushCharacter(k.Code);
      return k.Prevent && !meta ? EM_TRUE : EM_FALSE;
    }
  }
  const bool one_ascii = key.size() == 1 && key[0] >= 32 && key[0] <= 126;
  // Ctrl and a letter is a control code, 1..26, the letter taken from the
  // layout; AltGr, which browsers report as Ctrl and Alt, gives characters.
  if (ctrl && !alt) {
    if (one_ascii && IsLetter(key[0]))
      KeyBufferPushCharacter(static_cast<uint8_t>((key[0] | 0x20) - 'a' + 1));
    return EM_FALSE;
  }
  if (one_ascii && !meta) {
    KeyBufferPushCharacter(static_cast<uint8_t>(key[0]));
    return EM_TRUE;
  }
  if (const uint8_t scan = FunctionKeyScanCode(key)) {
    KeyBufferPushExtended(scan);
    return EM_FALSE;
  }
  if (const uint8_t scan = ExtendedScanCode(key)) {
    KeyBufferPushExtended(scan);
    return meta ? EM_FALSE : EM_TRUE;
  }
  return EM_FALSE;
}

void ListenForKeys(bool on) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                  on ? OnKeyDown : nullptr);
}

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
  PageOfferDownload(base.c_str(), bytes.data(), bytes.size());
}

}  // namespace

// ---- The platform functions ----------------------------------------------

// A page has no command line: the machine is the browser's as it is.
void SetUpMachine(int, char*[]) {}

void PlatformStartup() {
  ListenForKeys(true);
  LastYield = emscripten_get_now();
  PageBegin(VgaScreen, reinterpret_cast<const uint8_t*>(Palette.data()), &RetracesWaited);
}

void SetMode13h() {
  std::fill(std::begin(VgaScreen), std::end(VgaScreen), uint8_t{0});
  Palette = DefaultVgaPalette();
  ResetBeamPalette(Beam, Palette);
  TextShown = false;
  PageTextMode(false);
  Present();
  StartRetraces(Retraces, Now());
}

void SetTextMode() {
  TextShown = true;
  PageTextMode(true);
}

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // Shown from the line the beam is on, as the DAC did.
  WriteDacEntry(Palette, Beam, BeamLine(Retraces, Now()), index, red, green, blue);
}

// The refresh is handed to the canvas before the sleep rather than after:
// the program is held here until the retrace, so nothing can change in
// between, and the page can paint it while the program sleeps. Late, it
// returns at once, so that a slow frame is made up by the next.
void WaitRetrace() {
  CheckBreak();
  const int64_t now = Now();
  const int64_t due = DueRetrace(Retraces, now);
  Present();
  ++RetracesWaited;
  if (now < due)
    SleepUntil(due);
  else if (emscripten_get_now() - LastYield > StarvationLimitMs)
    YieldToPage(0);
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
  return KeyBufferTake();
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

void ConsoleWriteLine(const char* text) { PageConsoleLine(text, false); }

void ConsoleWriteErrorLine(const char* text) { PageConsoleLine(text, true); }

// The run ends here and the page stays as it is, the display not restored,
// with the exit code shown; keys are the browser's again.
void ExitProgram(uint8_t code) {
  HostFileAbandon();
  ListenForKeys(false);
  PageExit(code);
  emscripten_force_exit(code);
}

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }

void HeapFree(void* block, size_t) { std::free(block); }

TimeOfDay GetTimeOfDay() { return LocalTimeOfDay(); }

// WebAssembly does double-precision arithmetic in its core instruction set.
bool CoprocessorPresent() { return true; }
