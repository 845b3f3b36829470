// The PC's key bytes that the window and the browser both give.
#include "host/pc/pc_keys.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(PcKeys, TheNamedKeysAreTheirAsciiControlCharacters) {
  EXPECT_EQ(KeyByte::Escape, '\x1b');
  EXPECT_EQ(KeyByte::Enter, '\r');
  EXPECT_EQ(KeyByte::Tab, '\t');
  EXPECT_EQ(KeyByte::Backspace, '\b');
}

TEST(PcKeys, CtrlAndALetterOfEitherCaseIsItsPlaceInTheAlphabet) {
  constexpr std::string_view Lower = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view Upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t i = 0; i < Lower.size(); ++i) {
    EXPECT_TRUE(IsLetter(Lower[i]) && IsLetter(Upper[i]));
    EXPECT_EQ(ControlCode(Lower[i]), i + 1) << Lower[i];
    EXPECT_EQ(ControlCode(Upper[i]), i + 1) << Upper[i];
  }
  // The characters beside the letters in ASCII are not letters.
  for (const char c : {'@', '[', '`', '{', '0', '9', ' '}) EXPECT_FALSE(IsLetter(c)) << c;
}

TEST(PcKeys, PrintableBytesAreSpaceToTildeAndNothingElse) {
  int printable = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const bool is = IsPrintableKeyByte(static_cast<uint8_t>(byte));
    EXPECT_EQ(is, byte >= ' ' && byte <= '~') << byte;
    printable += is ? 1 : 0;
  }
  EXPECT_EQ(printable, '~' - ' ' + 1);
  // Every byte of a UTF-8 sequence beyond ASCII drops out.
  for (const char c : std::string_view("\u00e9\u20ac"))
    EXPECT_FALSE(IsPrintableKeyByte(static_cast<uint8_t>(c)));
}

TEST(PcKeys, FunctionKeysFollowEachOtherFromF1) {
  for (int n = 1; n <= FunctionKeys; ++n)
    EXPECT_EQ(FunctionKeyScanCode(n), ScanCode::F1 + n - 1) << "F" << n;
  // F10 is the last before the keypad's Home.
  EXPECT_LT(FunctionKeyScanCode(FunctionKeys), ScanCode::Home);
}

}  // namespace
