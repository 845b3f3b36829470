// The types and globals that the engine's parts share. Each global is
// defined by the part that owns it: the five buffers and the text colours by
// the program driver, the camera by the frame loop. Every global is zero when
// the program starts.
#pragma once

#include <cstdint>

// ---- The heap buffers ----------------------------------------------------

// Allocated at start in this order and freed in the reverse order at the
// end. The three maps are 256 x 256 bytes, cell (column c, row r) at
// r * 256 + c; indexed by a uint16_t, no access can leave them, and a
// neighbour offset added to that index carries from column 255 into column 0
// of the next row.
extern uint8_t* HeightMap;         // 65536 bytes, 127 minus an iteration count
extern uint8_t* ColourMap;         // 65536 bytes, terrain colours
extern uint16_t* ProjectionTable;  // 32000 words: 5 * screen row, rows of 128
extern uint8_t* CloudTexture;      // 65536 bytes, palette indices 21..41
extern uint8_t* TitleStrip;        // 20480 bytes: 64 rows of 320

constexpr uint32_t MapBytes = 65536;
constexpr uint32_t ProjectionTableBytes = 64000;
// ProjectionTable row k (the distance step) starts at word
// k * ProjectionRowWords, and its word h is for height value h. A word is a
// screen row in fifths: 5 * row, 500..1000.
constexpr int ProjectionRowWords = 128;
// The horizon's screen row, the top of the landscape (rows 0..99 are the sky
// and the title strip).
constexpr int HorizonRow = 100;
constexpr int16_t ProjectionUnitsPerRow = 5;
constexpr uint32_t TitleStripBytes = 20480;

// ---- Text ----------------------------------------------------------------

// The palette indices that DrawOutlinedText draws ink and outline in.
extern uint8_t TextColour;
extern uint8_t OutlineColour;

// ---- The camera ----------------------------------------------------------

// The viewpoint. X and Y are the map column and row (one unit a cell) and
// wrap at 65536; Heading is 2048 units a turn (angle = Heading * pi / 1024).
// The velocities are added once a frame, along the map's own axes whatever
// the heading.
struct CameraState {
  uint16_t X;
  uint16_t Y;
  uint16_t Heading;
  int16_t VelX;
  int16_t VelY;
  int16_t VelHeading;
};
extern CameraState Camera;
