// Each character is drawn in two passes, one right after the other: its ink,
// then its outline over the cell grown by one pixel to the left and upward.
// The outline pass reads the screen as it is at that moment, so ink of this
// and earlier characters (and anything in TextColour drawn before) draws
// outline; the column after the last cell and the row below the cells are
// never written.
#include "vga/outlined_text.h"

#include "platform.h"
#include "shared_state.h"

namespace {

// Screen offset of row j, column k of cell i (j and k may be -1), formed in
// full and then reduced modulo 65536.
uint16_t CellOffset(uint16_t x, uint16_t y, int i, int j, int k) {
  return static_cast<uint16_t>(x + (y + j) * ScreenWidth + 8 * i + k);
}

bool TouchesInk(uint16_t p) {
  return VgaScreen[static_cast<uint16_t>(p - 1)] == TextColour ||
         VgaScreen[static_cast<uint16_t>(p - ScreenWidth)] == TextColour ||
         VgaScreen[static_cast<uint16_t>(p + 1)] == TextColour ||
         VgaScreen[static_cast<uint16_t>(p + ScreenWidth)] == TextColour;
}

}  // namespace

void DrawOutlinedText(uint16_t x, uint16_t y, std::string_view text) {
  const size_t length = text.size() < 255 ? text.size() : 255;
  for (size_t n = 0; n < length; ++n) {
    const int i = static_cast<int>(n) + 1;
    const uint8_t* glyph = FontGlyphs + 16 * static_cast<uint8_t>(text[n]);

    for (int j = 0; j < 16; ++j)
      for (int k = 0; k < 8; ++k)
        if (glyph[j] & (0x80 >> k)) VgaScreen[CellOffset(x, y, i, j, k)] = TextColour;

    for (int j = -1; j < 16; ++j) {
      for (int k = -1; k < 8; ++k) {
        const uint16_t p = CellOffset(x, y, i, j, k);
        if (VgaScreen[p] != TextColour && TouchesInk(p)) VgaScreen[p] = OutlineColour;
      }
    }
  }
}
