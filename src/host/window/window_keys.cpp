// Key translation: the window's key presses and text input as the PC's
// key bytes, in the shared key buffer.
#include <cstdint>

#include "host/pc/key_buffer.h"
#include "host/window/window_host.h"

namespace window_host {
namespace {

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
  // SDL's keycodes of F1..F10 follow each other.
  if (key.sym >= SDLK_F1 && key.sym < SDLK_F1 + FunctionKeys)
    return FunctionKeyScanCode(key.sym - SDLK_F1 + 1);
  // With Num Lock off the keypad is the PC's cursor pad; with it on, its
  // digits arrive as text input. Should the window system's idea of Num
  // Lock differ from SDL's, the text that follows the key in the queue
  // decides, so that one press never gives both.
  if (const uint8_t scan = KeypadScanCode(key.sym);
      scan != 0 && (key.mod & KMOD_NUM) == 0 && !TextInputFollows())
    return scan;
  return 0;
}

}  // namespace

// Printable characters come from text input, so that Shift and the
// keyboard layout are honoured. Only printable ASCII is a PC key byte
// here (IsPrintableKeyByte).
void OnTextInput(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if (IsPrintableKeyByte(byte)) KeyBufferPushCharacter(byte);
  }
}

// Key presses that give no text input. A key that does give text is left
// to OnTextInput, so that no press is queued twice. Repeats are handled as
// presses, as the PC's typematic made them.
void OnKeyDown(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
    PressCtrlBreak();
    return;
  }
  switch (key.sym) {
    case SDLK_ESCAPE: KeyBufferPushCharacter(KeyByte::Escape); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: KeyBufferPushCharacter(KeyByte::Enter); return;
    case SDLK_BACKSPACE: KeyBufferPushCharacter(KeyByte::Backspace); return;
    case SDLK_TAB: KeyBufferPushCharacter(KeyByte::Tab); return;
    default: break;
  }
  // Ctrl and a letter is a control code, 1..26; the letter is taken from
  // the layout (SDL's keycodes of the letters are their lower-case ASCII),
  // and no text input comes for it.
  if (ctrl && !alt && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    KeyBufferPushCharacter(ControlCode(static_cast<char>(key.sym)));
    return;
  }
  if (const uint8_t scan = ExtendedScanCode(key)) KeyBufferPushExtended(scan);
}

}  // namespace window_host
