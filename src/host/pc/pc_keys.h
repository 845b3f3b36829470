// The PC's key bytes, as every host gives them: the keys whose character
// is a control code, Ctrl and a letter, the printable characters, and the
// scan codes of the keys without a character.
#pragma once

#include <cstdint>

// The character codes of the keys that have one but do not print it.
namespace KeyByte {
constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, Escape = 27;
}  // namespace KeyByte

// PC scan codes of the keys without a character that the hosts deliver.
namespace ScanCode {
constexpr uint8_t F1 = 59;  // F1..F10 are 59..68
constexpr uint8_t Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77;
constexpr uint8_t End = 79, Down = 80, PageDown = 81, Insert = 82, Delete = 83;
}  // namespace ScanCode

// F1..F10: the function keys the PC's BIOS reads; F11 and F12 are the
// hosts' own.
constexpr int FunctionKeys = 10;

// The scan code of function key number 1..FunctionKeys.
constexpr uint8_t FunctionKeyScanCode(int number) {
  return static_cast<uint8_t>(ScanCode::F1 + number - 1);
}

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Ctrl and a letter of either case: the control code 1..26, 'a' or 'A'
// giving 1 (ASCII's lower case is the upper with bit 5 set).
constexpr uint8_t ControlCode(char letter) {
  return static_cast<uint8_t>((letter | 0x20) - 'a' + 1);
}

// A printable ASCII character, 32..126, which is its own key byte; every
// byte of a UTF-8 sequence beyond ASCII is 128 or more and so is not one.
constexpr bool IsPrintableKeyByte(uint8_t byte) { return byte >= 32 && byte <= 126; }
