// The display memory and the font address, shared by every host backend.
#include "platform.h"

#include "host/pc/rom_font.h"

uint8_t VgaScreen[65536];
const uint8_t* FontGlyphs;

void FetchFontGlyphs() { FontGlyphs = RomFont8x16; }
