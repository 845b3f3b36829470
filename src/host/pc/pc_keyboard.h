// The PC's keyboard as its BIOS read it: for each key of the enhanced
// (101-key) keyboard and each state of Shift, Ctrl, Alt, Num Lock and
// Caps Lock, what INT 16h gives the program, as the hosts give it. One
// table in pc_keyboard.cpp holds every key's four codes; the window and
// the browser find the key through it (by its USB usage or its
// KeyboardEvent.code), and say which keys are the machine's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The keys by their US legends: the main block, the function keys, Print
// Screen, the grey editing and cursor pad and the keypad.
// A row of the keyboard a line.
// clang-format off
enum class PcKey : uint8_t {
  NoKey,  // X11 defines None as a macro
  Escape,
  Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  Minus, Equals, Backspace,
  Tab, Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Enter,
  A, S, D, F, G, H, J, K, L, Semicolon, Apostrophe, Grave,
  Backslash, Z, X, C, V, B, N, M, Comma, Period, Slash,
  Space,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen,
  Insert, Home, PageUp, Delete, End, PageDown, Up, Left, Down, Right,
  PadSlash, PadStar, PadMinus, Pad7, Pad8, Pad9, PadPlus, Pad4, Pad5, Pad6,
  Pad1, Pad2, Pad3, Pad0, PadPeriod, PadEnter,
};
// clang-format on
constexpr int PcKeyCount = static_cast<int>(PcKey::PadEnter) + 1;

struct PcModifiers {
  bool Shift = false, Ctrl = false, Alt = false;
  bool NumLock = false, CapsLock = false;
};

// What a press stores in the keyboard buffer: a character code, or (for
// Character 0) the 0 of an extended key and its scan code. Nothing is
// stored for a combination the BIOS has no code for (Ctrl+1, Alt+`Print
// Screen`, ...).
struct PcKeyPress {
  bool Stored = false;
  uint8_t Character = 0;
  uint8_t Scan = 0;
  bool operator==(const PcKeyPress&) const = default;
};

// The word INT 16h function 10h returns for the press, scan code high and
// character low (0 for none): Alt's codes before Ctrl's, Ctrl's before
// Shift's; Shift with Num Lock gives the keypad's other half, with Caps
// Lock the letters' other case. Alt with a keypad digit gives none: it is
// a digit of a character code (AltKeypadEntry).
uint16_t BiosKeyWord(PcKey key, PcModifiers mods);

// The bytes the program reads for the press: the character of the word,
// or 0 and its scan code where the character is 0 or E0h (the grey keys'
// mark, which the BIOS's function 00h, and DOS, give as 0).
PcKeyPress BiosKeyPress(PcKey key, PcModifiers mods);

// The key at a USB keyboard usage (page 7; SDL's scan codes are these
// numbers), at a KeyboardEvent.code, or typing an ASCII letter of either
// case; PcKey::NoKey for any other.
PcKey PcKeyOfUsbUsage(int usage);
PcKey PcKeyOfCode(std::string_view code);
PcKey PcKeyOfLetter(char letter);

// The key's US legend, unshifted or shifted, when it is a printable
// character; 0 for the others (the keypad's digits are not legends).
char PcKeyLegend(PcKey key, bool shifted);

// The keys whose plain press is a printable character from the layout:
// the window's and the browser's text gives it, with Shift and the layout
// honoured.
bool IsCharacterKey(PcKey key);

// The keypad's digit and point keys, the cursor pad under Num Lock off;
// their digit, or -1 (the point, and every other key).
bool IsKeypadCursorKey(PcKey key);
int KeypadDigit(PcKey key);

// A character that the right Alt (AltGr) gives in the layout, for the key
// at that place: printable, not a letter and not one of the key's US
// legends (those are Alt with it, or Alt and Shift).
bool IsAltGrCharacter(PcKey key, uint8_t character);

// The keys the machine keeps for itself, which never reach the program:
// F11 alone and Alt+Enter (either Enter) fullscreen, F12 alone a
// screenshot, Shift+F12 a recording. Ctrl, Alt or Shift with F11, and
// Ctrl or Alt with F12, give the PC's codes. Pause is the machine's too,
// and is no PcKey.
enum class MachineKey : uint8_t { NoKey, Fullscreen, Screenshot, Recording };
MachineKey MachineKeyOf(PcKey key, PcModifiers mods);

// Alt and the keypad's digits, as the BIOS reads them: while Alt is held
// the digits make a character code (mod 256), stored with scan code 0
// when Alt is released; none for 0 or no digit, and any other key pressed
// meanwhile starts it anew.
class AltKeypadEntry {
 public:
  void Digit(int digit);
  void OtherKey();
  // A key pressed with Ctrl or Alt: with Alt a keypad digit is a digit of
  // the code, none to store; any other key starts the code anew and is the
  // BIOS's press with those modifiers.
  std::optional<PcKeyPress> PressWithCtrlOrAlt(PcKey key, PcModifiers mods);
  // Alt released: the character code made, or 0 for none.
  uint8_t Release();

 private:
  uint8_t value_ = 0;
  bool typed_ = false;
};
