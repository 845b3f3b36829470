// Key translation: the window's key presses and text input as the PC's
// key bytes (the BIOS's table, host/pc/pc_keyboard.h), in the shared key
// buffer.
#include <cstdint>

#include "host/pc/key_buffer.h"
#include "host/pc/pc_keyboard.h"
#include "host/window/window_host.h"

// SDL numbers its scan codes by the USB usages, which the PC's table
// finds its keys by.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_1 == 0x1E && SDL_SCANCODE_F1 == 0x3A &&
              SDL_SCANCODE_RIGHT == 0x4F && SDL_SCANCODE_KP_ENTER == 0x58 &&
              SDL_SCANCODE_KP_PERIOD == 0x63);

namespace window_host {
namespace {

// Alt and the keypad's digits make a character code, given when Alt is
// released.
AltKeypadEntry AltEntry;

// The first byte of the text input queued next, or 0 when the next event
// is none. A key press and the text it gives are queued together, the
// press first.
uint8_t FollowingText() {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
      next.type != SDL_TEXTINPUT)
    return 0;
  return static_cast<uint8_t>(next.text.text[0]);
}

PcModifiers ModifiersOf(const SDL_Keysym& key) {
  PcModifiers mods;
  mods.Shift = (key.mod & KMOD_SHIFT) != 0;
  mods.Ctrl = (key.mod & KMOD_CTRL) != 0;
  mods.Alt = (key.mod & KMOD_ALT) != 0;
  mods.NumLock = (key.mod & KMOD_NUM) != 0;
  mods.CapsLock = (key.mod & KMOD_CAPS) != 0;
  return mods;
}

// The PC's key at the press: a letter as the layout has it (SDL's
// keycodes of the letters are their lower-case ASCII), as Ctrl and Alt
// with a letter take the letter from the layout; any other key by its
// place (SDL's scan codes are USB usages).
PcKey PcKeyOf(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return PcKeyOfLetter(static_cast<char>(key.sym));
  return PcKeyOfUsbUsage(key.scancode);
}

// The right Alt of a layout that has AltGr gives that layout's character,
// which its text input brings; the left Alt, and the right one where the
// layout gives nothing of its own there, is the PC's Alt.
bool IsAltGrPress(const SDL_Keysym& key, PcKey pc) {
  if ((key.mod & (KMOD_RALT | KMOD_MODE)) == 0 || (key.mod & KMOD_LALT) != 0) return false;
  return IsAltGrCharacter(pc, FollowingText());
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

// A key press as the BIOS stores it. A plain press of a key with a
// printable character is left to OnTextInput; with Ctrl or Alt the table
// gives the bytes and the text input the press brings (Alt+A's "a",
// Ctrl+1's "1") is dropped: the answer says so. Repeats are presses, as
// the PC's typematic made them.
bool OnKeyDown(const SDL_Keysym& key) {
  const PcModifiers mods = ModifiersOf(key);
  if (mods.Ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
    PressCtrlBreak();
    return true;
  }
  const PcKey pc = PcKeyOf(key);
  if (pc == PcKey::NoKey) {
    // A key the PC did not have (a lock, a modifier, a key of another
    // layout): what text it gives goes on.
    if (key.scancode < SDL_SCANCODE_LCTRL || key.scancode > SDL_SCANCODE_RGUI) AltEntry.OtherKey();
    return false;
  }
  if (mods.Alt && !mods.Ctrl && IsAltGrPress(key, pc)) return false;
  if (mods.Ctrl || mods.Alt) {
    if (const auto press = AltEntry.PressWithCtrlOrAlt(pc, mods)) KeyBufferPush(*press);
    return true;
  }
  // The keypad is the cursor pad, or its digits arrive as text input.
  // Should the window system's idea of Num Lock (or of Shift with it)
  // differ from SDL's, the text that follows the key in the queue decides,
  // so that one press never gives both.
  if (IsKeypadCursorKey(pc)) {
    if (FollowingText() != 0) return false;
    KeyBufferPush(BiosKeyPress(pc, {}));
    return true;
  }
  if (IsCharacterKey(pc)) return false;
  KeyBufferPush(BiosKeyPress(pc, mods));
  return true;
}

void OnKeyUp(const SDL_Keysym& key) {
  if (key.scancode != SDL_SCANCODE_LALT && key.scancode != SDL_SCANCODE_RALT) return;
  if (const uint8_t code = AltEntry.Release()) KeyBufferPushCharacter(code);
}

MachineKey WindowMachineKey(const SDL_Keysym& key) {
  PcKey pc = PcKeyOfUsbUsage(key.scancode);
  // The keycodes too, should a layout put them elsewhere.
  if (key.sym == SDLK_F11) pc = PcKey::F11;
  if (key.sym == SDLK_F12) pc = PcKey::F12;
  if (key.sym == SDLK_RETURN) pc = PcKey::Enter;
  if (key.sym == SDLK_KP_ENTER) pc = PcKey::PadEnter;
  return MachineKeyOf(pc, ModifiersOf(key));
}

}  // namespace window_host
