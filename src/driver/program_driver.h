// The program driver: the heap buffers, the text colours and the fixed
// course of a run, shared by both programs.
#pragma once

#include <cstdint>

// The five heap buffers, allocated at start in this order and freed in the
// reverse order at the end. The three maps are 256 x 256 bytes, cell (column
// c, row r) at r * 256 + c; indexed by a uint16_t, no access can leave them.
extern uint8_t* HeightMap;         // 65536 bytes, heights 96..127
extern uint8_t* ColourMap;         // 65536 bytes, terrain colours
extern uint16_t* ProjectionTable;  // 32000 words: 5 * screen row, rows of 128
extern uint8_t* CloudTexture;      // 65536 bytes, palette indices 21..41
extern uint8_t* TitleStrip;        // 20480 bytes: 64 rows of 320

constexpr uint32_t MapBytes = 65536;
constexpr uint32_t ProjectionTableBytes = 64000;
constexpr uint32_t TitleStripBytes = 20480;

// The palette indices that DrawOutlinedText draws ink and outline in.
extern uint8_t TextColour;
extern uint8_t OutlineColour;

using HeightMapGenerator = void (*)();

// The whole run, from start-up to the credits; never returns.
[[noreturn]] void RunProgram(HeightMapGenerator generate_height_map);
