// The 8x16 text-mode font that text is drawn with.
#pragma once

#include <cstdint>

// 256 glyphs of 8x16 pixels in character-code order, 16 bytes each: byte j is
// pixel row j from the top, bit 7 the leftmost pixel, a set bit is ink. Codes
// 32..126 are drawn; every other code is blank.
extern const uint8_t RomFont8x16[256 * 16];
