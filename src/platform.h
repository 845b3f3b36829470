// The platform layer: everything the engine knows of the machine it runs on.
//
// On the original machine these were the VGA, the video BIOS, the keyboard
// BIOS and DOS. Here each host backend (a window, or a scripted host
// for tests) provides them behind these plain functions; which backend is
// used is decided at link time. No host-library type appears here.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Display memory ------------------------------------------------------

// Mode 13h display memory: 65536 bytes addressed by a 16-bit offset, so an
// index of type uint16_t can never leave it. Bytes 0..63999 are the picture,
// pixel (x, y) at y * 320 + x; bytes 64000..65535 exist but are not shown.
extern uint8_t VgaScreen[65536];

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
constexpr int ScreenPixels = ScreenWidth * ScreenHeight;  // 64000

// The 8x16 character bitmaps: 16 bytes per character code, byte j is pixel
// row j from the top, bit 7 the leftmost pixel. Valid after FetchFontGlyphs.
extern const uint8_t* FontGlyphs;

// Stores the address of the 8x16 font in FontGlyphs and changes nothing else.
void FetchFontGlyphs();

// Switches to the 320x200 picture: every byte of VgaScreen becomes 0 and the
// palette holds the VGA default 256-colour palette.
void SetMode13h();

// Switches back to text mode: the picture goes away.
void SetTextMode();

// Sets one palette entry; levels are 0..63. Pixels already drawn in that
// colour change with it.
void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Returns at the end of the next vertical retrace, when the display starts a
// new picture; two calls in a row are one refresh (1/70 s) apart.
void WaitRetrace();

// A cheap point at which a long computation that never waits for the retrace
// lets the display show the picture as it is now. It returns at once unless a
// refresh is due. The heightmap generators call it once per map column.
void RefreshPoint();

// ---- Keyboard ------------------------------------------------------------

// True when a key byte is waiting; never waits, takes nothing away.
bool KeyAvailable();

// Takes the next key byte, waiting for one if none is there. A character key
// gives its ASCII code; a key without one gives 0, and the next call gives
// its scan code. Ctrl-Break ends the program here: "^C", exit code 255.
uint8_t ReadKeyByte();

// ---- Files ---------------------------------------------------------------

// Each returns 0 on success or the error number to report: 3 path not
// found, 4 too many open files, 5 access denied, 101 disk full (a short
// write), 150 + device code for a device fault (150 write-protected, 160 an
// I/O error). The file is only replaced once FileClose has succeeded; after
// any failure the previous file of that name is as it was.
uint16_t FileCreate(const char* name);
uint16_t FileWriteByte(uint8_t value);
uint16_t FileClose();

// ---- Console, exit, heap, clock, processor -------------------------------

// The console that shows once the display is back in text mode.
void ConsoleWriteLine(const char* text);
// Where fatal reports go ("Runtime error ...", "^C").
void ConsoleWriteErrorLine(const char* text);

[[noreturn]] void ExitProgram(uint8_t code);

// A block of the given size, or nullptr when the request cannot be met.
// Its contents are not cleared.
void* HeapAllocate(size_t bytes);
void HeapFree(void* block, size_t bytes);

struct TimeOfDay {
  uint8_t Hour, Minute, Second, Hundredths;
};
TimeOfDay GetTimeOfDay();

// Whether floating-point hardware is there to do the arithmetic.
bool CoprocessorPresent();

// Readies keyboard input and console output; called first of all.
void PlatformStartup();

// ---- The machine's setup -------------------------------------------------

// Sets the machine up from the command line the program was started with,
// as a PC's setup or an emulator's settings are made before the program
// runs: how the window shows it, what the clock says, where files go. The
// engine never sees the command line; a host without settings ignores it.
// Called by the programs' entry points before anything else. Bad settings
// end the program here with one line saying why and exit code 2, before
// any window opens or any file is written.
void SetUpMachine(int argc, char* argv[]);
