// The browser's key presses as the PC's key bytes, the same as the window
// gives (the BIOS's table, host/pc/pc_keyboard.h), and the key bytes of
// the page's own controls (the touch pad and buttons), which go the same
// way.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <string_view>

#include "host/pc/key_buffer.h"
#include "host/pc/pc_keyboard.h"
#include "host/web/web_host.h"

namespace web_host {
namespace {

// Alt and the keypad's digits make a character code, given when Alt is
// released.
AltKeypadEntry AltEntry;

// Whether the browser's own action for the press is prevented: it is for
// the keys that would scroll or search the page and for Alt's
// combinations (the menus, going back), but not for Tab (the focus), the
// function keys, Ctrl with the main block's keys (the browser's
// shortcuts) and the Meta combinations, which stay the browser's as well.
bool Prevent(PcKey key, PcModifiers mods, bool meta) {
  if (meta || key == PcKey::Tab || (key >= PcKey::F1 && key <= PcKey::F12)) return false;
  if (mods.Alt) return true;
  if (mods.Ctrl) return !IsCharacterKey(key);
  return true;
}

// What the BIOS stores for the press; a press that stores nothing still
// resumes a paused run.
void PressBios(const PcKeyPress& press, bool repeat) {
  if (!press.Stored) {
    if (PausedByUser() && !repeat) ResumeByUser();
    return;
  }
  if (press.Character != 0)
    PressKey(press.Character, false, repeat);
  else
    PressKey(press.Scan, true, repeat);
}

// A key press as the PC's key bytes, by the BIOS's table
// (host/pc/pc_keyboard.h), the same as the window gives. A plain press of
// a character is the layout's (KeyboardEvent.key); with Ctrl or Alt the
// key is the letter the layout has there, or the key at its place
// (KeyboardEvent.code). The answer tells whether the browser's own action
// is to be prevented (Prevent). Repeats are presses, as the PC's
// typematic made them.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
  const std::string_view key(e->key);
  const std::string_view code(e->code);
  PcModifiers mods;
  mods.Shift = e->shiftKey != 0;
  mods.Ctrl = e->ctrlKey != 0;
  mods.Alt = e->altKey != 0;
  const bool meta = e->metaKey != 0;
  const bool repeat = e->repeat != 0;
  // Ctrl+Pause is Ctrl+Break; some browsers name it Cancel.
  if (mods.Ctrl && (key == "Pause" || key == "Cancel" || code == "Pause")) {
    CtrlBreakPressed = true;
    return EM_TRUE;
  }
  // Pause holds the run; the next key press resumes it. A held Pause key
  // acts once.
  if (key == "Pause" || code == "Pause") {
    if (!repeat) PausedByUser() ? ResumeByUser() : PauseByUser();
    return EM_TRUE;
  }
  const bool one_ascii = key.size() == 1 && IsPrintableKeyByte(static_cast<uint8_t>(key[0]));
  PcKey pc = PcKeyOfCode(code);
  if ((mods.Ctrl || mods.Alt) && one_ascii && IsLetter(key[0])) pc = PcKeyOfLetter(key[0]);
  // F11, Alt+Enter, F12 and Shift+F12 are the page's (web/scape_page.js).
  if (MachineKeyOf(pc, mods) != MachineKey::NoKey) return EM_FALSE;
  // AltGr, which browsers on some systems report as Ctrl and Alt, gives
  // the layout's character.
  const bool alt_gr = mods.Ctrl && mods.Alt && one_ascii && IsAltGrCharacter(pc, key[0]);
  if ((mods.Ctrl || mods.Alt) && !alt_gr) {
    if (pc == PcKey::NoKey) return EM_FALSE;
    if (const int digit = KeypadDigit(pc); mods.Alt && digit >= 0) {
      if (PausedByUser()) {
        if (!repeat) ResumeByUser();
      } else {
        AltEntry.Digit(digit);
      }
      return EM_TRUE;
    }
    AltEntry.OtherKey();
    PressBios(BiosKeyPress(pc, mods), repeat);
    return Prevent(pc, mods, meta) ? EM_TRUE : EM_FALSE;
  }
  AltEntry.OtherKey();
  if (one_ascii) {
    if (meta) return EM_FALSE;
    PressKey(static_cast<uint8_t>(key[0]), false, repeat);
    return EM_TRUE;
  }
  // A dead key, a character beyond ASCII, a key the PC did not have.
  if (pc == PcKey::NoKey || IsCharacterKey(pc)) return EM_FALSE;
  // The keypad's digits came as characters above: here it is the cursor
  // pad, whatever Shift and Num Lock made of it.
  PressBios(BiosKeyPress(pc, IsKeypadCursorKey(pc) ? PcModifiers{} : mods), repeat);
  return Prevent(pc, mods, meta) ? EM_TRUE : EM_FALSE;
}

// Alt released: the character code typed on the keypad meanwhile.
EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* e, void*) {
  if (std::string_view(e->key) != "Alt") return EM_FALSE;
  const uint8_t typed = AltEntry.Release();
  if (typed == 0) return EM_FALSE;
  if (!PausedByUser()) KeyBufferPushCharacter(typed);
  return EM_TRUE;  // and no menu comes for it
}

}  // namespace

void PressKey(uint8_t code, bool extended, bool repeat) {
  if (PausedByUser()) {
    if (!repeat) ResumeByUser();
    return;
  }
  if (extended)
    KeyBufferPushExtended(code);
  else
    KeyBufferPushCharacter(code);
}

void ListenForKeys(bool on) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                  on ? OnKeyDown : nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                on ? OnKeyUp : nullptr);
}

}  // namespace web_host

// The page's controls: a press of the key whose bytes the control gives
// (its character code, or the scan code of a key without one), a repeat
// while it is held.
extern "C" EMSCRIPTEN_KEEPALIVE void scape_press_key(int code, int extended, int repeat) {
  if (code < 1 || code > 255) return;
  web_host::PressKey(static_cast<uint8_t>(code), extended != 0, repeat != 0);
}
