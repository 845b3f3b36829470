// The browser host's pieces, as its files share them. Only the files of
// src/host/web include this; they are the only ones that see Emscripten.
#pragma once

#include <cstdint>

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

// Shows the refresh scanned up to now, and begins the next one with every
// palette write so far in force.
void Present();
// The canvas (false) or the text lines alone (true).
void ShowText(bool text);

// ---- Keys (web_keys.cpp) -------------------------------------------------

// A key press as the PC's key bytes, from the keyboard or a control of the
// page. A new press while the user has paused resumes the run and is not
// passed on; a repeat of a held key then is dropped.
void PressKey(uint8_t code, bool extended, bool repeat);
void ListenForKeys(bool on);

}  // namespace web_host
