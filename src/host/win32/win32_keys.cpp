// Key translation: the window's keyboard messages as the PC's key bytes
// (the BIOS's table, host/pc/pc_keyboard.h), in the shared key buffer, by
// the same rules as the Linux window's: a plain press of a key with a
// printable character is left to its WM_CHAR, so that Shift and the layout
// are honoured; with Ctrl or Alt, and for every other key, the table gives
// the bytes.
#include <cstdint>

#include "host/pc/key_buffer.h"
#include "host/pc/pc_keyboard.h"
#include "host/win32/win32_host.h"

namespace win32_host {
namespace {

AltKeypadEntry AltEntry;

// Windows gives each key's scan code as the PC's keyboard sent it (set 1),
// with a flag for the grey keys' E0 prefix: the PC's keys in that order.
PcKey PcKeyOfScanCode(int scan, bool extended) {
  if (extended) {
    switch (scan) {
      case 0x1C: return PcKey::PadEnter;
      case 0x35: return PcKey::PadSlash;
      case 0x37: return PcKey::PrintScreen;
      case 0x47: return PcKey::Home;
      case 0x48: return PcKey::Up;
      case 0x49: return PcKey::PageUp;
      case 0x4B: return PcKey::Left;
      case 0x4D: return PcKey::Right;
      case 0x4F: return PcKey::End;
      case 0x50: return PcKey::Down;
      case 0x51: return PcKey::PageDown;
      case 0x52: return PcKey::Insert;
      case 0x53: return PcKey::Delete;
      default: return PcKey::NoKey;
    }
  }
  // The main block in scan code order, 0 where a code is a modifier.
  constexpr PcKey Main[] = {
      PcKey::NoKey,      PcKey::Escape, PcKey::Digit1,      PcKey::Digit2,
      PcKey::Digit3,     PcKey::Digit4, PcKey::Digit5,      PcKey::Digit6,
      PcKey::Digit7,     PcKey::Digit8, PcKey::Digit9,      PcKey::Digit0,
      PcKey::Minus,      PcKey::Equals, PcKey::Backspace,   PcKey::Tab,
      PcKey::Q,          PcKey::W,      PcKey::E,           PcKey::R,
      PcKey::T,          PcKey::Y,      PcKey::U,           PcKey::I,
      PcKey::O,          PcKey::P,      PcKey::LeftBracket, PcKey::RightBracket,
      PcKey::Enter,      PcKey::NoKey,  PcKey::A,           PcKey::S,
      PcKey::D,          PcKey::F,      PcKey::G,           PcKey::H,
      PcKey::J,          PcKey::K,      PcKey::L,           PcKey::Semicolon,
      PcKey::Apostrophe, PcKey::Grave,  PcKey::NoKey,       PcKey::Backslash,
      PcKey::Z,          PcKey::X,      PcKey::C,           PcKey::V,
      PcKey::B,          PcKey::N,      PcKey::M,           PcKey::Comma,
      PcKey::Period,     PcKey::Slash,  PcKey::NoKey,       PcKey::PadStar,
      PcKey::NoKey,      PcKey::Space,  PcKey::NoKey,       PcKey::F1,
      PcKey::F2,         PcKey::F3,     PcKey::F4,          PcKey::F5,
      PcKey::F6,         PcKey::F7,     PcKey::F8,          PcKey::F9,
      PcKey::F10,        PcKey::NoKey,  PcKey::NoKey,       PcKey::Pad7,
      PcKey::Pad8,       PcKey::Pad9,   PcKey::PadMinus,    PcKey::Pad4,
      PcKey::Pad5,       PcKey::Pad6,   PcKey::PadPlus,     PcKey::Pad1,
      PcKey::Pad2,       PcKey::Pad3,   PcKey::Pad0,        PcKey::PadPeriod,
  };
  if (scan >= 0 && scan < static_cast<int>(std::size(Main))) return Main[scan];
  if (scan == 0x57) return PcKey::F11;
  if (scan == 0x58) return PcKey::F12;
  return PcKey::NoKey;
}

bool Down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }
bool Toggled(int virtual_key) { return (GetKeyState(virtual_key) & 1) != 0; }

PcModifiers Modifiers() {
  PcModifiers mods;
  mods.Shift = Down(VK_SHIFT);
  mods.Ctrl = Down(VK_CONTROL);
  mods.Alt = Down(VK_MENU);
  mods.NumLock = Toggled(VK_NUMLOCK);
  mods.CapsLock = Toggled(VK_CAPITAL);
  return mods;
}

PcKey PcKeyOfMessage(WPARAM wparam, LPARAM lparam) {
  const int scan = static_cast<int>((lparam >> 16) & 0xFF);
  const bool extended = (lparam & (1 << 24)) != 0;
  // A letter as the layout has it (its virtual key is the capital
  // letter), as Ctrl and Alt with a letter take it from the layout.
  if (wparam >= 'A' && wparam <= 'Z') return PcKeyOfLetter(static_cast<char>(wparam));
  return PcKeyOfScanCode(scan, extended);
}

bool IsModifier(WPARAM wparam) {
  return wparam == VK_SHIFT || wparam == VK_CONTROL || wparam == VK_MENU || wparam == VK_CAPITAL ||
         wparam == VK_NUMLOCK || wparam == VK_SCROLL || wparam == VK_LWIN || wparam == VK_RWIN;
}

// The window's own keys act once however long they are held.
bool OnMachineKey(PcKey pc, PcModifiers mods, bool repeat) {
  const MachineKey machine = MachineKeyOf(pc, mods);
  if (machine == MachineKey::NoKey) return false;
  if (repeat) return true;
  switch (machine) {
    case MachineKey::Fullscreen: ToggleFullscreen(); break;
    case MachineKey::Screenshot:
      State().ScreenshotWanted = true;
      State().RepaintWanted = true;
      break;
    case MachineKey::Recording: {
      // FFmpeg is not to be had for Windows here: said in one line.
      const std::string line = ProgramName() + ": recordings are not made by the Windows build";
      ConsoleWriteErrorLine(line.c_str());
      ShowTitleNotice("no recordings in the Windows build");
      break;
    }
    case MachineKey::NoKey: break;
  }
  return true;
}

// A press as the BIOS stores it; true when its WM_CHAR is not to be taken.
bool OnKeyDown(WPARAM wparam, LPARAM lparam) {
  const PcModifiers mods = Modifiers();
  const bool repeat = (lparam & (1 << 30)) != 0;
  if (wparam == VK_CANCEL || (wparam == VK_PAUSE && mods.Ctrl)) {
    State().BreakPressed = true;  // Ctrl+Break
    return true;
  }
  const PcKey pc = PcKeyOfMessage(wparam, lparam);
  if (OnMachineKey(pc, mods, repeat)) return true;
  if (pc == PcKey::NoKey) {
    if (!IsModifier(wparam)) AltEntry.OtherKey();
    return false;
  }
  // AltGr is Ctrl with the right Alt: the layout's character is its WM_CHAR.
  if (mods.Ctrl && Down(VK_RMENU) && Down(VK_LCONTROL) && !Down(VK_LMENU)) return false;
  if (mods.Ctrl || mods.Alt) {
    if (const auto press = AltEntry.PressWithCtrlOrAlt(pc, mods)) KeyBufferPush(*press);
    return true;
  }
  // The keypad under Num Lock types its digits (WM_CHAR); without, it is
  // the cursor pad.
  if (IsKeypadCursorKey(pc)) {
    if (mods.NumLock && !mods.Shift) return false;
    KeyBufferPush(BiosKeyPress(pc, {}));
    return true;
  }
  if (IsCharacterKey(pc)) return false;
  KeyBufferPush(BiosKeyPress(pc, mods));
  return true;
}

bool DropNextCharacter;

}  // namespace

void OnKeyMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: DropNextCharacter = OnKeyDown(wparam, lparam); break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (wparam == VK_MENU)
        if (const uint8_t code = AltEntry.Release()) KeyBufferPushCharacter(code);
      break;
    case WM_CHAR:
      // Printable ASCII alone is a PC key byte here (IsPrintableKeyByte).
      if (!DropNextCharacter && wparam < 0x80 && IsPrintableKeyByte(static_cast<uint8_t>(wparam)))
        KeyBufferPushCharacter(static_cast<uint8_t>(wparam));
      DropNextCharacter = false;
      break;
    default: break;
  }
}

bool IsPauseEndingKey(UINT, WPARAM wparam, LPARAM lparam) {
  if ((lparam & (1 << 30)) != 0 || IsModifier(wparam)) return false;
  if (wparam == VK_CANCEL || (wparam == VK_PAUSE && Down(VK_CONTROL))) {
    State().BreakPressed = true;
    return true;
  }
  // The machine's own keys act and leave the pause as it is.
  const PcKey pc = PcKeyOfMessage(wparam, lparam);
  if (OnMachineKey(pc, Modifiers(), false)) return false;
  DropNextCharacter = true;
  return true;
}

}  // namespace win32_host
