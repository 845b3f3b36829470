#include "host/pc/pc_keyboard.h"

namespace {

// One key of the enhanced keyboard: where a modern keyboard reports it,
// and the four words the BIOS's INT 16h function 10h returns for it
// (scan code high, character low; 0 where it stores nothing): alone, with
// Shift, with Ctrl, with Alt. The grey keys' words carry E0h where the
// keypad's keys of the same scan code carry their character or 0.
struct KeyRow {
  PcKey Key;
  uint8_t Usage;          // USB HID keyboard usage (page 7)
  std::string_view Code;  // KeyboardEvent.code
  uint16_t Plain, Shift, Ctrl, Alt;
};

// A letter: its character, upper case with Shift, its control code with
// Ctrl, its scan code alone with Alt.
constexpr KeyRow Letter(PcKey key, uint8_t usage, std::string_view code, uint8_t scan, char lower) {
  const auto word = [scan](int character) { return static_cast<uint16_t>(scan << 8 | character); };
  return {key, usage, code, word(lower), word(lower - 'a' + 'A'), word(lower - 'a' + 1), word(0)};
}

// F1..F10: scan codes 59..68 alone, 84..93 with Shift, 94..103 with Ctrl,
// 104..113 with Alt; no character.
constexpr KeyRow FunctionKey(PcKey key, std::string_view code, int n) {
  const auto word = [](int scan) { return static_cast<uint16_t>(scan << 8); };
  return {key,
          static_cast<uint8_t>(0x3A + n - 1),
          code,
          word(0x3B + n - 1),
          word(0x54 + n - 1),
          word(0x5E + n - 1),
          word(0x68 + n - 1)};
}

using enum PcKey;

// In the order of PcKey, one row a key.
constexpr KeyRow Keys[] = {
    {NoKey, 0, "", 0, 0, 0, 0},
    {Escape, 0x29, "Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {Digit1, 0x1E, "Digit1", 0x0231, 0x0221, 0, 0x7800},
    {Digit2, 0x1F, "Digit2", 0x0332, 0x0340, 0x0300, 0x7900},  // Ctrl+2: NUL, stored as 0, 3
    {Digit3, 0x20, "Digit3", 0x0433, 0x0423, 0, 0x7A00},
    {Digit4, 0x21, "Digit4", 0x0534, 0x0524, 0, 0x7B00},
    {Digit5, 0x22, "Digit5", 0x0635, 0x0625, 0, 0x7C00},
    {Digit6, 0x23, "Digit6", 0x0736, 0x075E, 0x071E, 0x7D00},  // Ctrl+6: RS, 30
    {Digit7, 0x24, "Digit7", 0x0837, 0x0826, 0, 0x7E00},
    {Digit8, 0x25, "Digit8", 0x0938, 0x092A, 0, 0x7F00},
    {Digit9, 0x26, "Digit9", 0x0A39, 0x0A28, 0, 0x8000},
    {Digit0, 0x27, "Digit0", 0x0B30, 0x0B29, 0, 0x8100},
    {Minus, 0x2D, "Minus", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // Ctrl+-: US, 31
    {Equals, 0x2E, "Equal", 0x0D3D, 0x0D2B, 0, 0x8300},
    {Backspace, 0x2A, "Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Ctrl: DEL, 127
    {Tab, 0x2B, "Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    Letter(Q, 0x14, "KeyQ", 0x10, 'q'),
    Letter(W, 0x1A, "KeyW", 0x11, 'w'),
    Letter(E, 0x08, "KeyE", 0x12, 'e'),
    Letter(R, 0x15, "KeyR", 0x13, 'r'),
    Letter(T, 0x17, "KeyT", 0x14, 't'),
    Letter(Y, 0x1C, "KeyY", 0x15, 'y'),
    Letter(U, 0x18, "KeyU", 0x16, 'u'),
    Letter(I, 0x0C, "KeyI", 0x17, 'i'),
    Letter(O, 0x12, "KeyO", 0x18, 'o'),
    Letter(P, 0x13, "KeyP", 0x19, 'p'),
    {LeftBracket, 0x2F, "BracketLeft", 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},    // Ctrl: ESC, 27
    {RightBracket, 0x30, "BracketRight", 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // Ctrl: GS, 29
    {Enter, 0x28, "Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},                // Ctrl: LF, 10
    Letter(A, 0x04, "KeyA", 0x1E, 'a'),
    Letter(S, 0x16, "KeyS", 0x1F, 's'),
    Letter(D, 0x07, "KeyD", 0x20, 'd'),
    Letter(F, 0x09, "KeyF", 0x21, 'f'),
    Letter(G, 0x0A, "KeyG", 0x22, 'g'),
    Letter(H, 0x0B, "KeyH", 0x23, 'h'),
    Letter(J, 0x0D, "KeyJ", 0x24, 'j'),
    Letter(K, 0x0E, "KeyK", 0x25, 'k'),
    Letter(L, 0x0F, "KeyL", 0x26, 'l'),
    {Semicolon, 0x33, "Semicolon", 0x273B, 0x273A, 0, 0x2700},
    {Apostrophe, 0x34, "Quote", 0x2827, 0x2822, 0, 0x2800},
    {Grave, 0x35, "Backquote", 0x2960, 0x297E, 0, 0x2900},
    {Backslash, 0x31, "Backslash", 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // Ctrl: FS, 28
    Letter(Z, 0x1D, "KeyZ", 0x2C, 'z'),
    Letter(X, 0x1B, "KeyX", 0x2D, 'x'),
    Letter(C, 0x06, "KeyC", 0x2E, 'c'),
    Letter(V, 0x19, "KeyV", 0x2F, 'v'),
    Letter(B, 0x05, "KeyB", 0x30, 'b'),
    Letter(N, 0x11, "KeyN", 0x31, 'n'),
    Letter(M, 0x10, "KeyM", 0x32, 'm'),
    {Comma, 0x36, "Comma", 0x332C, 0x333C, 0, 0x3300},
    {Period, 0x37, "Period", 0x342E, 0x343E, 0, 0x3400},
    {Slash, 0x38, "Slash", 0x352F, 0x353F, 0, 0x3500},
    {Space, 0x2C, "Space", 0x3920, 0x3920, 0x3920, 0x3920},
    FunctionKey(F1, "F1", 1),
    FunctionKey(F2, "F2", 2),
    FunctionKey(F3, "F3", 3),
    FunctionKey(F4, "F4", 4),
    FunctionKey(F5, "F5", 5),
    FunctionKey(F6, "F6", 6),
    FunctionKey(F7, "F7", 7),
    FunctionKey(F8, "F8", 8),
    FunctionKey(F9, "F9", 9),
    FunctionKey(F10, "F10", 10),
    {F11, 0x44, "F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {F12, 0x45, "F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    // Alone or with Shift it prints the screen (INT 5), with Alt it is
    // SysRq: only Ctrl's code is stored.
    {PrintScreen, 0x46, "PrintScreen", 0, 0, 0x7200, 0},
    {Insert, 0x49, "Insert", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {Home, 0x4A, "Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {PageUp, 0x4B, "PageUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {Delete, 0x4C, "Delete", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {End, 0x4D, "End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {PageDown, 0x4E, "PageDown", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {Up, 0x52, "ArrowUp", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {Left, 0x50, "ArrowLeft", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {Down, 0x51, "ArrowDown", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {Right, 0x4F, "ArrowRight", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {PadSlash, 0x54, "NumpadDivide", 0xE02F, 0xE02F, 0x9500, 0xA400},
    {PadStar, 0x55, "NumpadMultiply", 0x372A, 0x372A, 0x9600, 0x3700},
    {PadMinus, 0x56, "NumpadSubtract", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    // The keypad's digits: the cursor pad alone (Num Lock off), digits
    // with Shift; with Alt a digit of a character code.
    {Pad7, 0x5F, "Numpad7", 0x4700, 0x4737, 0x7700, 0},
    {Pad8, 0x60, "Numpad8", 0x4800, 0x4838, 0x8D00, 0},
    {Pad9, 0x61, "Numpad9", 0x4900, 0x4939, 0x8400, 0},
    {PadPlus, 0x57, "NumpadAdd", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {Pad4, 0x5C, "Numpad4", 0x4B00, 0x4B34, 0x7300, 0},
    {Pad5, 0x5D, "Numpad5", 0x4C00, 0x4C35, 0x8F00, 0},
    {Pad6, 0x5E, "Numpad6", 0x4D00, 0x4D36, 0x7400, 0},
    {Pad1, 0x59, "Numpad1", 0x4F00, 0x4F31, 0x7500, 0},
    {Pad2, 0x5A, "Numpad2", 0x5000, 0x5032, 0x9100, 0},
    {Pad3, 0x5B, "Numpad3", 0x5100, 0x5133, 0x7600, 0},
    {Pad0, 0x62, "Numpad0", 0x5200, 0x5230, 0x9200, 0},
    {PadPeriod, 0x63, "NumpadDecimal", 0x5300, 0x532E, 0x9300, 0},
    {PadEnter, 0x58, "NumpadEnter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
};

static_assert(std::size(Keys) == PcKeyCount);

constexpr bool InOrder() {
  for (int i = 0; i < PcKeyCount; ++i)
    if (static_cast<int>(Keys[i].Key) != i) return false;
  return true;
}
static_assert(InOrder(), "the rows follow PcKey");

const KeyRow& RowOf(PcKey key) { return Keys[static_cast<int>(key)]; }

bool IsLetterKey(PcKey key) {
  const KeyRow& row = RowOf(key);
  const int c = row.Plain & 0xFF;
  return c >= 'a' && c <= 'z';
}

// The keys whose code with Shift is the keypad's digit or point.
bool IsKeypadDigitOrPoint(PcKey key) {
  switch (key) {
    case Pad0:
    case Pad1:
    case Pad2:
    case Pad3:
    case Pad4:
    case Pad5:
    case Pad6:
    case Pad7:
    case Pad8:
    case Pad9:
    case PadPeriod: return true;
    default: return false;
  }
}

constexpr uint8_t GreyKeyMark = 0xE0;

}  // namespace

uint16_t BiosKeyWord(PcKey key, PcModifiers mods) {
  const KeyRow& row = RowOf(key);
  if (mods.Alt) return row.Alt;
  if (mods.Ctrl) return row.Ctrl;
  bool shifted = mods.Shift;
  if (IsLetterKey(key) && mods.CapsLock) shifted = !shifted;
  if (IsKeypadDigitOrPoint(key) && mods.NumLock) shifted = !shifted;
  return shifted ? row.Shift : row.Plain;
}

PcKeyPress BiosKeyPress(PcKey key, PcModifiers mods) {
  const uint16_t word = BiosKeyWord(key, mods);
  if (word == 0) return {};
  const auto character = static_cast<uint8_t>(word & 0xFF);
  const auto scan = static_cast<uint8_t>(word >> 8);
  if (character == 0 || character == GreyKeyMark) return {true, 0, scan};
  return {true, character, scan};
}

PcKey PcKeyOfUsbUsage(int usage) {
  if (usage <= 0) return NoKey;
  for (const KeyRow& row : Keys)
    if (row.Usage == usage) return row.Key;
  return NoKey;
}

PcKey PcKeyOfCode(std::string_view code) {
  if (code.empty()) return NoKey;
  for (const KeyRow& row : Keys)
    if (row.Code == code) return row.Key;
  return NoKey;
}

PcKey PcKeyOfLetter(char letter) {
  const char lower = static_cast<char>(letter | 0x20);  // ASCII's lower case has bit 5 set
  if (lower < 'a' || lower > 'z') return NoKey;
  for (const KeyRow& row : Keys)
    if (IsLetterKey(row.Key) && (row.Plain & 0xFF) == lower) return row.Key;
  return NoKey;
}

char PcKeyLegend(PcKey key, bool shifted) {
  if (IsKeypadDigitOrPoint(key)) return 0;
  const KeyRow& row = RowOf(key);
  const int c = (shifted ? row.Shift : row.Plain) & 0xFF;
  return c >= ' ' && c <= '~' ? static_cast<char>(c) : 0;
}

bool IsCharacterKey(PcKey key) {
  const int c = RowOf(key).Plain & 0xFF;
  return c >= ' ' && c <= '~';
}

bool IsKeypadCursorKey(PcKey key) { return IsKeypadDigitOrPoint(key); }

int KeypadDigit(PcKey key) {
  if (!IsKeypadDigitOrPoint(key) || key == PadPeriod) return -1;
  return (RowOf(key).Shift & 0xFF) - '0';
}

bool IsAltGrCharacter(PcKey key, uint8_t character) {
  if (character < ' ' || character > '~') return false;
  const char c = static_cast<char>(character);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return c != PcKeyLegend(key, false) && c != PcKeyLegend(key, true);
}

MachineKey MachineKeyOf(PcKey key, PcModifiers mods) {
  if ((key == Enter || key == PadEnter) && mods.Alt) return MachineKey::Fullscreen;
  if (mods.Ctrl || mods.Alt) return MachineKey::NoKey;
  if (key == F11 && !mods.Shift) return MachineKey::Fullscreen;
  if (key == F12) return mods.Shift ? MachineKey::Recording : MachineKey::Screenshot;
  return MachineKey::NoKey;
}

void AltKeypadEntry::Digit(int digit) {
  value_ = static_cast<uint8_t>(value_ * 10 + digit);  // mod 256, as the BIOS's byte kept it
  typed_ = true;
}

void AltKeypadEntry::OtherKey() {
  value_ = 0;
  typed_ = false;
}

std::optional<PcKeyPress> AltKeypadEntry::PressWithCtrlOrAlt(PcKey key, PcModifiers mods) {
  if (const int digit = KeypadDigit(key); mods.Alt && digit >= 0) {
    Digit(digit);
    return std::nullopt;
  }
  OtherKey();
  return BiosKeyPress(key, mods);
}

uint8_t AltKeypadEntry::Release() {
  const uint8_t code = typed_ ? value_ : 0;
  OtherKey();
  return code;
}
