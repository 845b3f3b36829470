// The PC keyboard's table (host/pc/pc_keyboard.h) held against the BIOS's
// INT 16h codes as they are documented: the list of extended codes, code
// by code, and the rules of the character codes.
#include "host/pc/pc_keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using enum PcKey;

// The order matters: ExpectedCharacter writes held <= Held::Shift to mean "plain or with Shift",
// so both must stay ahead of Ctrl and Alt.
enum class Held { Plain, Shift, Ctrl, Alt };

// At most one of the three flags is set and the locks keep their defaults. Tests of combinations
// or of CapsLock and NumLock build their PcModifiers by hand.
PcModifiers With(Held held) {
  PcModifiers mods;
  mods.Shift = held == Held::Shift;
  mods.Ctrl = held == Held::Ctrl;
  mods.Alt = held == Held::Alt;
  return mods;
}

const char* Name(Held held) {
  switch (held) {
    case Held::Plain: return "";
    case Held::Shift: return "Shift+";
    case Held::Ctrl: return "Ctrl+";
    case Held::Alt: return "Alt+";
  }
  // Reached only by a value outside the four enumerators; the switch has no default.
  return "";
}

// Keys appear in failure messages by their enumerator's number, as in "Ctrl+key 12", because there
// is no table of key names here.
std::string Describe(PcKey key, Held held) {
  return std::string(Name(held)) + "key " + std::to_string(static_cast<int>(key));
}

constexpr Held Helds[] = {Held::Plain, Held::Shift, Held::Ctrl, Held::Alt};

// Relies on the keys being numbered without gaps from 1 to PcKeyCount - 1. Value 0 is left out, so
// the tests that walk this list never ask about it.
std::vector<PcKey> AllKeys() {
  std::vector<PcKey> keys;
  for (int k = 1; k < PcKeyCount; ++k) keys.push_back(static_cast<PcKey>(k));
  return keys;
}

// A stored press with character 0, which is how a program tells an extended key from a character;
// the scan field then carries the code.
PcKeyPress Extended(int scan) { return {true, 0, static_cast<uint8_t>(scan)}; }

// One row says that each of Keys, pressed with With held, gives Code. A code may stand in only one
// row, so keys that share it belong together in Keys; the first test below fails on a repeated
// code.
struct ExtendedCode {
  int Code;
  Held With;
  std::vector<PcKey> Keys;  // the grey key and the keypad's, where both give it
};

// The extended codes (0, then this) of the enhanced keyboard, as the lists
// of INT 16h's codes give them, code by code.
const std::vector<ExtendedCode>& Documented() {
  // The list is built on the first call and kept for the rest of the run, so callers can hold the
  // reference. The lambda lets the regular rows be added by loops while the finished list stays
  // const.
  static const std::vector<ExtendedCode> codes = [] {
    std::vector<ExtendedCode> c = {
        {1, Held::Alt, {Escape}},
        {3, Held::Ctrl, {Digit2}},  // NUL
        {14, Held::Alt, {Backspace}},
        {15, Held::Shift, {Tab}},
        {26, Held::Alt, {LeftBracket}},
        {27, Held::Alt, {RightBracket}},
        {28, Held::Alt, {Enter}},
        {39, Held::Alt, {Semicolon}},
        {40, Held::Alt, {Apostrophe}},
        {41, Held::Alt, {Grave}},
        {43, Held::Alt, {Backslash}},
        {51, Held::Alt, {Comma}},
        {52, Held::Alt, {Period}},
        {53, Held::Alt, {Slash}},
        {55, Held::Alt, {PadStar}},
        {71, Held::Plain, {Home, Pad7}},
        {72, Held::Plain, {Up, Pad8}},
        {73, Held::Plain, {PageUp, Pad9}},
        {74, Held::Alt, {PadMinus}},
        {75, Held::Plain, {Left, Pad4}},
        {76, Held::Plain, {Pad5}},
        {77, Held::Plain, {Right, Pad6}},
        {78, Held::Alt, {PadPlus}},
        {79, Held::Plain, {End, Pad1}},
        {80, Held::Plain, {Down, Pad2}},
        {81, Held::Plain, {PageDown, Pad3}},
        {82, Held::Plain, {Insert, Pad0}},
        {83, Held::Plain, {Delete, PadPeriod}},
        {114, Held::Ctrl, {PrintScreen}},
        {115, Held::Ctrl, {Left, Pad4}},
        {116, Held::Ctrl, {Right, Pad6}},
        {117, Held::Ctrl, {End, Pad1}},
        {118, Held::Ctrl, {PageDown, Pad3}},
        {119, Held::Ctrl, {Home, Pad7}},
        {132, Held::Ctrl, {PageUp, Pad9}},
        {133, Held::Plain, {F11}},
        {134, Held::Plain, {F12}},
        {135, Held::Shift, {F11}},
        {136, Held::Shift, {F12}},
        {137, Held::Ctrl, {F11}},
        {138, Held::Ctrl, {F12}},
        {139, Held::Alt, {F11}},
        {140, Held::Alt, {F12}},
        {141, Held::Ctrl, {Up, Pad8}},
        {142, Held::Ctrl, {PadMinus}},
        {143, Held::Ctrl, {Pad5}},
        {144, Held::Ctrl, {PadPlus}},
        {145, Held::Ctrl, {Down, Pad2}},
        {146, Held::Ctrl, {Insert, Pad0}},
        {147, Held::Ctrl, {Delete, PadPeriod}},
        {148, Held::Ctrl, {Tab}},
        {149, Held::Ctrl, {PadSlash}},
        {150, Held::Ctrl, {PadStar}},
        {151, Held::Alt, {Home}},
        {152, Held::Alt, {Up}},
        {153, Held::Alt, {PageUp}},
        {155, Held::Alt, {Left}},
        {157, Held::Alt, {Right}},
        {159, Held::Alt, {End}},
        {160, Held::Alt, {Down}},
        {161, Held::Alt, {PageDown}},
        {162, Held::Alt, {Insert}},
        {163, Held::Alt, {Delete}},
        {164, Held::Alt, {PadSlash}},
        {165, Held::Alt, {Tab}},
        {166, Held::Alt, {PadEnter}},
    };
    // Alt and a letter: the letter's scan code, row by row of the keyboard.
    const std::pair<int, std::vector<PcKey>> rows[] = {
        {16, {Q, W, E, R, T, Y, U, I, O, P}},
        {30, {A, S, D, F, G, H, J, K, L}},
        {44, {Z, X, C, V, B, N, M}},
        // Alt and the top row: 120..131.
        {120,
         {Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0, Minus,
          Equals}},
        {59, {F1, F2, F3, F4, F5, F6, F7, F8, F9, F10}},
    };
    // Codes in a row are consecutive, so a key's code is the row's first plus its position: P is
    // tenth in the row starting at 16 and gets 25, and Equals is twelfth from 120 and gets 131.
    // The row from 59 is the exception in its modifier: F1..F10 give those codes with nothing
    // held.
    for (const auto& [first, keys] : rows)
      for (size_t i = 0; i < keys.size(); ++i)
        c.push_back(
            {first + static_cast<int>(i), first == 59 ? Held::Plain : Held::Alt, {keys[i]}});
    // F1..F10 with Shift 84..93, with Ctrl 94..103, with Alt 104..113.
    const PcKey f[] = {F1, F2, F3, F4, F5, F6, F7, F8, F9, F10};
    for (int i = 0; i < 10; ++i) {
      c.push_back({84 + i, Held::Shift, {f[i]}});
      c.push_back({94 + i, Held::Ctrl, {f[i]}});
      c.push_back({104 + i, Held::Alt, {f[i]}});
    }
    return c;
  }();
  return codes;
}

// Shift leaves the grey editing and cursor keys as they are.
bool IsGreyKey(PcKey key) { return key >= Insert && key <= Right; }

// Checks the table in one direction, from the list to the keys. The next test goes the other way,
// and only together do they show that the two agree exactly.
TEST(PcKeyboard, EveryDocumentedExtendedCodeComesFromItsKeys) {
  std::set<int> codes;
  for (const ExtendedCode& c : Documented()) {
    // insert reports false for a code already present, which catches a slip in the list itself
    // rather than in the table under test.
    EXPECT_TRUE(codes.insert(c.Code).second) << "code " << c.Code << " twice in the list";
    for (const PcKey key : c.Keys) {
      EXPECT_EQ(BiosKeyPress(key, With(c.With)), Extended(c.Code))
          << Describe(key, c.With) << " should give 0, " << c.Code;
      // The list has the grey keys under Plain only, so their Shift presses are tried here. The
      // keypad key in the same row must be skipped: Shift+Home is still 71, but Shift+Pad7 is the
      // character 7.
      if (!IsGreyKey(key) || c.With != Held::Plain) continue;
      EXPECT_EQ(BiosKeyPress(key, With(Held::Shift)), Extended(c.Code))
          << Describe(key, Held::Shift) << " should give 0, " << c.Code;
    }
  }
}

TEST(PcKeyboard, NoKeyGivesAnExtendedCodeTheListDoesNotHave) {
  // Holds every key and modifier pair that is allowed to give an extended code, with Shift added
  // for the grey keys just as the test above does.
  std::set<std::pair<PcKey, Held>> listed;
  for (const ExtendedCode& c : Documented())
    for (const PcKey key : c.Keys) {
      listed.insert({key, c.With});
      if (IsGreyKey(key) && c.With == Held::Plain) listed.insert({key, Held::Shift});
    }
  for (const PcKey key : AllKeys())
    for (const Held held : Helds) {
      const PcKeyPress press = BiosKeyPress(key, With(held));
      // Presses that store nothing or carry a character are no extended codes;
      // CharacterCodesFollowTheDocumentedRules deals with those.
      if (!press.Stored || press.Character != 0) continue;
      EXPECT_TRUE(listed.contains({key, held}))
          << Describe(key, held) << " gives 0, " << int{press.Scan} << ", which is no listed code";
    }
}

// These few presses are spelled out with literal codes, so they hold independently of the long
// list and its loops. Ctrl+F4, for instance, is 94 + 3 = 97.
TEST(PcKeyboard, TheModifiedKeysOfThePcAreNotThePlainOnes) {
  EXPECT_EQ(BiosKeyPress(A, With(Held::Alt)), Extended(30));
  EXPECT_EQ(BiosKeyPress(Left, With(Held::Ctrl)), Extended(115));
  EXPECT_EQ(BiosKeyPress(Right, With(Held::Ctrl)), Extended(116));
  EXPECT_EQ(BiosKeyPress(Up, With(Held::Ctrl)), Extended(141));
  EXPECT_EQ(BiosKeyPress(Down, With(Held::Ctrl)), Extended(145));
  EXPECT_EQ(BiosKeyPress(F4, With(Held::Ctrl)), Extended(97));
  EXPECT_EQ(BiosKeyPress(F2, With(Held::Alt)), Extended(105));
  EXPECT_EQ(BiosKeyPress(Tab, With(Held::Shift)), Extended(15));
}

// The character of a press by the documented rules: the US legends, upper
// case with Shift, Ctrl's control codes (a letter's place in the
// alphabet, and the ASCII control characters of [ \ ] 6 - Enter and
// Backspace), Space with every modifier.
PcKeyPress ExpectedCharacter(PcKey key, Held held) {
  // The two legends and the key array below run in parallel, 47 entries each, so a change to one
  // needs the same change in the others. Position 1, for example, is Digit2 with '2' plain and '@'
  // shifted.
  const std::string_view lower = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
  const std::string_view upper = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
  const PcKey main[] = {
      Digit1, Digit2,    Digit3,     Digit4, Digit5,    Digit6, Digit7,      Digit8,
      Digit9, Digit0,    Minus,      Equals, Q,         W,      E,           R,
      T,      Y,         U,          I,      O,         P,      LeftBracket, RightBracket,
      A,      S,         D,          F,      G,         H,      J,           K,
      L,      Semicolon, Apostrophe, Grave,  Backslash, Z,      X,           C,
      V,      B,         N,          M,      Comma,     Period, Slash};
  // The scan field stays 0 in expected presses, which is why the test clears it in the real ones
  // before comparing.
  const auto character = [](int c) { return PcKeyPress{true, static_cast<uint8_t>(c), 0}; };
  for (size_t i = 0; i < std::size(main); ++i) {
    if (main[i] != key) continue;
    if (held == Held::Plain) return character(lower[i]);
    if (held == Held::Shift) return character(upper[i]);
    if (held == Held::Ctrl) {
      const char c = lower[i];
      // A letter's control code is its place in the alphabet: Ctrl+A is 1, Ctrl+Q is 17 and Ctrl+Z
      // is 26.
      if (c >= 'a' && c <= 'z') return character(c - 'a' + 1);
      if (c == '[') return character(27);
      if (c == '\\') return character(28);
      if (c == ']') return character(29);
      // The code belongs to the shifted legend: 6 carries ^, which is 0x5E, and its low five bits
      // are 30. In the same way - carries _, 0x5F, and gives 31.
      if (c == '6') return character(30);
      if (c == '-') return character(31);
    }
    // Reached with Alt, and with Ctrl on keys that have no control code. It means that no
    // character is expected; where the key gives an extended code instead, as Ctrl+2 and Alt+A do,
    // the caller has already passed over it.
    return {};
  }
  switch (key) {
    case Escape: return held == Held::Alt ? PcKeyPress{} : character(27);
    case Enter:
    case PadEnter:
      // Ctrl turns Enter's carriage return, 13, into a line feed, 10. With Alt both Enter keys
      // have extended codes, 28 and 166, so no character is expected from them.
      return held == Held::Ctrl ? character(10) : held == Held::Alt ? PcKeyPress{} : character(13);
    case Backspace:
      return held == Held::Ctrl ? character(127) : held == Held::Alt ? PcKeyPress{} : character(8);
    // Every modified Tab is an extended code in the list: 15 with Shift, 148 with Ctrl and 165
    // with Alt.
    case Tab: return held == Held::Plain ? character(9) : PcKeyPress{};
    case Space: return character(' ');
    // The four operator keys give the same character with or without Shift, unlike the keypad's
    // digits below. With Ctrl or Alt they have extended codes.
    case PadSlash: return held <= Held::Shift ? character('/') : PcKeyPress{};
    case PadStar: return held <= Held::Shift ? character('*') : PcKeyPress{};
    case PadMinus: return held <= Held::Shift ? character('-') : PcKeyPress{};
    case PadPlus: return held <= Held::Shift ? character('+') : PcKeyPress{};
    default: break;
  }
  const std::string_view pad = "7894561230.";
  const PcKey pads[] = {Pad7, Pad8, Pad9, Pad4, Pad5, Pad6, Pad1, Pad2, Pad3, Pad0, PadPeriod};
  // Only Shift brings out the digits and the period, because NumLock is off in these presses.
  // Plain and Ctrl give cursor codes from the list, and Alt with a digit stores nothing.
  for (size_t i = 0; i < std::size(pads); ++i)
    if (pads[i] == key && held == Held::Shift) return character(pad[i]);
  return {};
}

TEST(PcKeyboard, CharacterCodesFollowTheDocumentedRules) {
  for (const PcKey key : AllKeys())
    for (const Held held : Helds) {
      PcKeyPress press = BiosKeyPress(key, With(held));
      // An unstored press is not skipped here: it goes on to be compared and must match an empty
      // expectation, so a key that wrongly gives nothing is caught too.
      if (press.Stored && press.Character == 0) continue;  // the extended codes, held above
      press.Scan = 0;                                      // the program reads no scan code here
      EXPECT_EQ(press, ExpectedCharacter(key, held)) << Describe(key, held);
    }
}

// Whole key words are compared, not just the presses a program reads, so the scan code and the
// grey keys' mark must also come out as if the weaker modifier were not held.
TEST(PcKeyboard, AltComesBeforeCtrlAndCtrlBeforeShift) {
  PcModifiers ctrl_alt;
  ctrl_alt.Ctrl = ctrl_alt.Alt = true;
  PcModifiers ctrl_shift;
  ctrl_shift.Ctrl = ctrl_shift.Shift = true;
  PcModifiers alt_shift;
  alt_shift.Alt = alt_shift.Shift = true;
  for (const PcKey key : AllKeys()) {
    EXPECT_EQ(BiosKeyWord(key, ctrl_alt), BiosKeyWord(key, With(Held::Alt)));
    EXPECT_EQ(BiosKeyWord(key, alt_shift), BiosKeyWord(key, With(Held::Alt)));
    EXPECT_EQ(BiosKeyWord(key, ctrl_shift), BiosKeyWord(key, With(Held::Ctrl)));
  }
}

TEST(PcKeyboard, CapsLockTurnsTheLettersAndNumLockTheKeypad) {
  PcModifiers caps;
  caps.CapsLock = true;
  EXPECT_EQ(BiosKeyPress(A, caps).Character, 'A');
  EXPECT_EQ(BiosKeyPress(Digit1, caps).Character, '1');
  // CapsLock stays on here, so Shift and the lock cancel out for a letter and A gives 'a'. The
  // digit row ignores the lock, so Shift alone decides and 1 gives '!'.
  caps.Shift = true;
  EXPECT_EQ(BiosKeyPress(A, caps).Character, 'a');
  EXPECT_EQ(BiosKeyPress(Digit1, caps).Character, '!');

  PcModifiers num;
  num.NumLock = true;
  EXPECT_EQ(BiosKeyPress(Pad7, num).Character, '7');
  EXPECT_EQ(BiosKeyPress(PadPeriod, num).Character, '.');
  EXPECT_EQ(BiosKeyPress(Home, num), Extended(71)) << "the grey keys are no keypad";
  // With NumLock on, Shift turns the keypad back to its cursor codes, the reverse of what it does
  // with the lock off. Home gives 71 either way.
  num.Shift = true;
  EXPECT_EQ(BiosKeyPress(Pad7, num), Extended(71));
  EXPECT_EQ(BiosKeyPress(Home, num), Extended(71));
}

TEST(PcKeyboard, TheGreyKeysMarkIsGivenAsTheZeroOfAnExtendedKey) {
  // INT 16h function 10h gives E0h for the grey keys where the keypad's
  // give 0; the program reads 0 and the scan code.
  EXPECT_EQ(BiosKeyWord(Left, {}), 0x4BE0);
  // The high byte is the scan code, 0x4B or 75, and the low byte is the character. Left differs
  // from Pad4 only in having E0h in the low byte, and the next line shows that difference gone
  // once the word is read as a press.
  EXPECT_EQ(BiosKeyWord(Pad4, {}), 0x4B00);
  EXPECT_EQ(BiosKeyPress(Left, {}), BiosKeyPress(Pad4, {}));
  // And the grey / and Enter are their characters.
  EXPECT_EQ(BiosKeyWord(PadSlash, {}), 0xE02F);
  // For this key E0h stands in the scan byte and the character 2Fh is real, so the word must not
  // be taken for an extended key: only an E0h in the low byte is read as 0.
  EXPECT_EQ(BiosKeyPress(PadSlash, {}).Character, '/');
  EXPECT_EQ(BiosKeyPress(PadEnter, With(Held::Ctrl)).Character, 10);
}

TEST(PcKeyboard, EveryKeyIsFoundByItsUsageAndItsCode) {
  std::set<int> usages;
  for (const PcKey key : AllKeys()) {
    int found = 0;
    // The whole byte range is searched for each key, so a key with no usage fails with 0 found and
    // a key with two usages fails with 2.
    for (int usage = 1; usage < 256; ++usage)
      if (PcKeyOfUsbUsage(usage) == key) {
        ++found;
        EXPECT_TRUE(usages.insert(usage).second);
      }
    EXPECT_EQ(found, 1) << Describe(key, Held::Plain);
  }
  EXPECT_EQ(PcKeyOfUsbUsage(0x04), A);
  EXPECT_EQ(PcKeyOfUsbUsage(0x1E), Digit1);
  EXPECT_EQ(PcKeyOfUsbUsage(0x58), PadEnter);
  // Keys that give the program nothing must answer NoKey rather than some neighbour; Pause and the
  // modifiers are such keys.
  EXPECT_EQ(PcKeyOfUsbUsage(0x48), NoKey) << "Pause is the machine's";
  EXPECT_EQ(PcKeyOfUsbUsage(0xE2), NoKey) << "Alt itself";
  // These are the names browsers give in KeyboardEvent.code. They name the key's place on a US
  // keyboard, not its legend, so Quote is the Apostrophe key and ArrowLeft is kept apart from
  // Numpad4.
  const std::pair<std::string_view, PcKey> codes[] = {{"KeyA", A},
                                                      {"Digit0", Digit0},
                                                      {"Quote", Apostrophe},
                                                      {"Backquote", Grave},
                                                      {"ArrowLeft", Left},
                                                      {"Numpad4", Pad4},
                                                      {"NumpadEnter", PadEnter},
                                                      {"F12", F12},
                                                      {"BracketRight", RightBracket},
                                                      {"Pause", NoKey},
                                                      {"AltLeft", NoKey},
                                                      {"", NoKey}};
  for (const auto& [code, key] : codes) EXPECT_EQ(PcKeyOfCode(code), key) << code;
  EXPECT_EQ(PcKeyOfLetter('q'), Q);
  EXPECT_EQ(PcKeyOfLetter('Q'), Q);
  EXPECT_EQ(PcKeyOfLetter('1'), NoKey);
  // '[' comes right after 'Z' in ASCII, so this catches a letter range that runs one too far.
  EXPECT_EQ(PcKeyOfLetter('['), NoKey);
}

TEST(PcKeyboard, LegendsAndTheLayoutsAltGr) {
  EXPECT_EQ(PcKeyLegend(Digit2, false), '2');
  EXPECT_EQ(PcKeyLegend(Digit2, true), '@');
  // 0 means the key has no legend. The keypad's digits count as having none, although NumLock or
  // Shift can make them give a character, and IsCharacterKey leaves Pad7 out as well.
  EXPECT_EQ(PcKeyLegend(Pad7, true), 0);
  EXPECT_EQ(PcKeyLegend(F1, false), 0);
  EXPECT_TRUE(IsCharacterKey(A) && IsCharacterKey(Space) && IsCharacterKey(PadStar));
  EXPECT_FALSE(IsCharacterKey(Tab) || IsCharacterKey(Enter) || IsCharacterKey(Pad7));
  // A German layout's AltGr+Q is @, AltGr+7 {; a US keyboard's right Alt
  // with 1 or Shift+1 is Alt's.
  EXPECT_TRUE(IsAltGrCharacter(Q, '@'));
  // The text the layout produced decides. It counts as an AltGr character when it is neither one
  // of the key's own US legends nor a letter; otherwise the press remains an Alt press and keeps
  // its extended code.
  EXPECT_TRUE(IsAltGrCharacter(Digit7, '{'));
  EXPECT_FALSE(IsAltGrCharacter(Digit1, '1'));
  EXPECT_FALSE(IsAltGrCharacter(Digit1, '!'));
  EXPECT_FALSE(IsAltGrCharacter(Q, 'q'));
  EXPECT_FALSE(IsAltGrCharacter(A, 'b')) << "a letter is Alt's";
  EXPECT_FALSE(IsAltGrCharacter(Q, 0)) << "no text";
  EXPECT_EQ(KeypadDigit(Pad0), 0);
  EXPECT_EQ(KeypadDigit(Pad9), 9);
  // -1 marks a key that is no keypad digit, because 0 is a real answer for Pad0. Digit5 is refused
  // too: only the keypad's digits can build a character code with Alt.
  EXPECT_EQ(KeypadDigit(PadPeriod), -1);
  EXPECT_EQ(KeypadDigit(Digit5), -1);
}

// MachineKeyOf and BiosKeyPress answer separately: F11, F12, Shift+F12 and Alt+Enter have BIOS
// codes in the list above and are machine keys here as well. A caller must therefore ask for the
// machine key first if the program is not to see these presses.
TEST(PcKeyboard, TheMachineKeepsFullscreenScreenshotAndRecording) {
  PcModifiers alt = With(Held::Alt), shift = With(Held::Shift), ctrl = With(Held::Ctrl);
  EXPECT_EQ(MachineKeyOf(F11, {}), MachineKey::Fullscreen);
  EXPECT_EQ(MachineKeyOf(Enter, alt), MachineKey::Fullscreen);
  EXPECT_EQ(MachineKeyOf(PadEnter, alt), MachineKey::Fullscreen);
  EXPECT_EQ(MachineKeyOf(F12, {}), MachineKey::Screenshot);
  EXPECT_EQ(MachineKeyOf(F12, shift), MachineKey::Recording);
  // The exact modifiers count. F11 with Shift, Ctrl or Alt stays with the program, which gets 135,
  // 137 or 139.
  for (const PcModifiers& mods : {shift, ctrl, alt})
    EXPECT_EQ(MachineKeyOf(F11, mods), MachineKey::NoKey);
  for (const PcModifiers& mods : {ctrl, alt}) EXPECT_EQ(MachineKeyOf(F12, mods), MachineKey::NoKey);
  EXPECT_EQ(MachineKeyOf(Enter, {}), MachineKey::NoKey);
  EXPECT_EQ(MachineKeyOf(Enter, ctrl), MachineKey::NoKey);
  EXPECT_EQ(MachineKeyOf(A, alt), MachineKey::NoKey);
}

// One entry object is used throughout, so each step also shows that Release left nothing behind
// from the number before.
TEST(PcKeyboard, AltAndTheKeypadsDigitsMakeACharacterCode) {
  AltKeypadEntry entry;
  EXPECT_EQ(entry.Release(), 0) << "Alt alone";
  entry.Digit(6);
  entry.Digit(5);
  EXPECT_EQ(entry.Release(), 'A');
  EXPECT_EQ(entry.Release(), 0) << "given once";
  entry.Digit(3);
  entry.Digit(2);
  entry.Digit(1);
  // The number is taken modulo 256, so 321 gives 65, the same 'A' as typing 65.
  EXPECT_EQ(entry.Release(), 321 % 256);
  entry.Digit(2);
  entry.Digit(5);
  entry.Digit(6);
  EXPECT_EQ(entry.Release(), 0) << "256 is 0: nothing";
  entry.Digit(6);
  // Another key drops the digits typed so far. Were the 6 kept, the number would be 627, which is
  // 115 modulo 256, instead of the 27 expected below.
  entry.OtherKey();
  entry.Digit(2);
  entry.Digit(7);
  EXPECT_EQ(entry.Release(), 27) << "another key starts it anew";
  // The digits must store no key press of their own while Alt is down; otherwise the program would
  // get a press for each digit as well as the character made on release.
  for (const PcKey key : {Pad0, Pad5, Pad9})
    EXPECT_FALSE(BiosKeyPress(key, With(Held::Alt)).Stored);
}

}  // namespace
