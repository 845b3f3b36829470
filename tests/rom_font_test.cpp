// The 8x16 text font: which codes are drawn, and the layout that text drawing
// relies on.
#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <string>

#include "host/pc/rom_font.h"

namespace {

constexpr int kRows = 16;

const uint8_t* Glyph(int code) { return RomFont8x16 + code * kRows; }

std::string Name(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "'%c' (%d)", static_cast<char>(code), code);
  return text;
}

bool HasInk(int code) {
  for (int row = 0; row < kRows; ++row)
    if (Glyph(code)[row] != 0) return true;
  return false;
}

TEST(RomFont, OnlyPrintableAsciiHasInk) {
  for (int code = 0; code < 256; ++code) EXPECT_EQ(HasInk(code), code >= 33 && code <= 126) << code;
}

TEST(RomFont, PrintableGlyphsAreAllDifferent) {
  std::map<std::string, int> seen;  // a glyph's 16 bytes -> the first code drawn so
  for (int code = 32; code <= 126; ++code) {
    const auto [first, fresh] = seen.emplace(std::string(Glyph(code), Glyph(code) + kRows), code);
    EXPECT_TRUE(fresh) << Name(code) << " is drawn the same as " << Name(first->second);
  }
}

// Lines of text stacked 16 rows apart and characters placed 8 columns apart
// never touch: rows 0 and 15 and the rightmost column (bit 0) carry no ink.
// Only '_' runs the full width, so that underscores join into one rule.
TEST(RomFont, CellEdgesStayBlank) {
  for (int code = 33; code <= 126; ++code) {
    EXPECT_EQ(Glyph(code)[0], 0) << Name(code);
    EXPECT_EQ(Glyph(code)[kRows - 1], 0) << Name(code);
    if (code == '_') continue;
    for (int row = 0; row < kRows; ++row)
      EXPECT_EQ(Glyph(code)[row] & 1, 0) << Name(code) << " row " << row;
  }
  EXPECT_EQ(Glyph('_')[14], 0xFF);
}

// The topmost and bottommost rows with ink. Capitals, digits and ascenders
// span rows 2..12, lowercase letters start at the x-height (row 6), everything
// without a descender ends on the baseline (row 12), and descenders reach
// row 14.
TEST(RomFont, GlyphsShareCapHeightXHeightAndBaseline) {
  struct Extent {
    const char* Chars;
    int Top, Bottom;
  };
  const Extent extents[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789bdfhkl!?&@()[]{}/\\|", 2, 12},
      {"acemnorsuvwxz:", 6, 12},
      {"gpqy", 6, 14},
      {"it", 3, 12},
      {"j", 3, 14},
      {".", 11, 12},
      {",", 11, 13},
      {";", 6, 13},
  };
  for (const Extent& e : extents) {
    for (const char* c = e.Chars; *c != '\0'; ++c) {
      const uint8_t* glyph = Glyph(static_cast<uint8_t>(*c));
      int top = 0, bottom = kRows - 1;
      while (top < kRows && glyph[top] == 0) ++top;
      while (bottom >= 0 && glyph[bottom] == 0) --bottom;
      EXPECT_EQ(top, e.Top) << Name(*c);
      EXPECT_EQ(bottom, e.Bottom) << Name(*c);
    }
  }
}

}  // namespace
