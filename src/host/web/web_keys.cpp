// The browser's key presses as the PC's key bytes, the same as the window
// gives, and the key bytes of the page's own controls (the touch pad and
// buttons), which go the same way.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <string_view>

#include "host/pc/key_buffer.h"
#include "host/web/web_host.h"

namespace web_host {
namespace {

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

// The scan code of F1..F10, or 0. F11 and F12 are the page's (fullscreen,
// screenshot and with Shift a recording, web/scape_page.js), as they are
// the window's.
uint8_t FunctionKeyScanCodeOf(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > FunctionKeys) return 0;
  return FunctionKeyScanCode(number);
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
constexpr CharacterKey NamedCharacters[] = {{"Escape", KeyByte::Escape, true},
                                            {"Enter", KeyByte::Enter, true},
                                            {"Backspace", KeyByte::Backspace, true},
                                            {"Tab", KeyByte::Tab, false}};

// A key press as the PC's key bytes. The answer tells whether the
// browser's own action is to be prevented: it is for the keys that would
// otherwise scroll or search the page, but not for F1..F10, Tab and the
// Ctrl and Meta combinations, which stay the browser's as well. Repeats
// are presses, as the PC's typematic made them.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
  const std::string_view key(e->key);
  const std::string_view code(e->code);
  const bool ctrl = e->ctrlKey != 0;
  const bool alt = e->altKey != 0;
  const bool meta = e->metaKey != 0;
  const bool repeat = e->repeat != 0;
  // Ctrl+Pause is Ctrl+Break; some browsers name it Cancel.
  if (ctrl && (key == "Pause" || key == "Cancel" || code == "Pause")) {
    CtrlBreakPressed = true;
    return EM_TRUE;
  }
  // Pause holds the run; the next key press resumes it. A held Pause key
  // acts once.
  if (key == "Pause" || code == "Pause") {
    if (!repeat) PausedByUser() ? ResumeByUser() : PauseByUser();
    return EM_TRUE;
  }
  // Alt+Enter is the page's (fullscreen).
  if (alt && key == "Enter") return EM_FALSE;
  for (const CharacterKey& k : NamedCharacters) {
    if (k.Name == key) {
      PressKey(k.Code, false, repeat);
      return k.Prevent && !meta ? EM_TRUE : EM_FALSE;
    }
  }
  const bool one_ascii = key.size() == 1 && IsPrintableKeyByte(static_cast<uint8_t>(key[0]));
  // Ctrl and a letter is a control code, 1..26, the letter taken from the
  // layout; AltGr, which browsers report as Ctrl and Alt, gives characters.
  if (ctrl && !alt) {
    if (one_ascii && IsLetter(key[0])) PressKey(ControlCode(key[0]), false, repeat);
    return EM_FALSE;
  }
  if (one_ascii && !meta) {
    PressKey(static_cast<uint8_t>(key[0]), false, repeat);
    return EM_TRUE;
  }
  if (const uint8_t scan = FunctionKeyScanCodeOf(key)) {
    PressKey(scan, true, repeat);
    return EM_FALSE;
  }
  if (const uint8_t scan = ExtendedScanCode(key)) {
    PressKey(scan, true, repeat);
    return meta ? EM_FALSE : EM_TRUE;
  }
  return EM_FALSE;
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
}

}  // namespace web_host

// The page's controls: a press of the key whose bytes the control gives
// (its character code, or the scan code of a key without one), a repeat
// while it is held.
extern "C" EMSCRIPTEN_KEEPALIVE void scape_press_key(int code, int extended, int repeat) {
  if (code < 1 || code > 255) return;
  web_host::PressKey(static_cast<uint8_t>(code), extended != 0, repeat != 0);
}
