// Text in the 8x16 font, ink in TextColour, a one-pixel outline in
// OutlineColour, transparent elsewhere.
#pragma once

#include <cstdint>
#include <string_view>

// Draws up to 255 characters. Character i (numbered from 1) fills the cell
// of columns x + 8i .. x + 8i + 7 and rows y .. y + 15, so the text begins
// 8 pixels right of x. Screen offsets wrap modulo 65536: the row above row 0
// is the hidden end of VgaScreen.
void DrawOutlinedText(uint16_t x, uint16_t y, std::string_view text);
