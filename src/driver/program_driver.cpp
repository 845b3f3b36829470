// The fixed course of a run: start-up, the heightmap picture, the wait
// screen behind which the world tables are built, the flight, the credits.
#include "driver/program_driver.h"

#include "driver/frame_loop.h"
#include "platform.h"
#include "render/title_strip.h"
#include "run_error.h"
#include "vga/outlined_text.h"
#include "vga/palette_fades.h"
#include "world/cloud_texture.h"
#include "world/colour_map.h"
#include "world/projection_table.h"

uint8_t* HeightMap;
uint8_t* ColourMap;
uint16_t* ProjectionTable;
uint8_t* CloudTexture;
uint8_t* TitleStrip;

uint8_t TextColour;
uint8_t OutlineColour;

namespace {

constexpr const char* CreditLines[7] = {
    "(C) 1995 Quindravolette. All rights reserved.",
    "Idea and code          - Ada Example",
    "Graphics               - Bo Sample",
    "",
    "Quindravolette demo crew (Ada Example, Bo Sample, Cy Placeholder)",
    "",
    "  http://www.example.org/ or http://quindravolette.example.org/",
};

// A buffer of the given size, or run-time error 203 at once: nothing is
// retried and nothing allocated before it is freed.
void* AllocateBuffer(uint32_t bytes, CodeLocation where) {
  void* block = HeapAllocate(bytes);
  if (block == nullptr) RunError(HeapOverflowError, where);
  return block;
}

}  // namespace

void RunProgram(HeightMapGenerator generate_height_map) {
  if (!CoprocessorPresent()) {
    ConsoleWriteErrorLine("Numeric co-processor required");
    ExitProgram(255);
  }
  PlatformStartup();

  HeightMap = static_cast<uint8_t*>(AllocateBuffer(MapBytes, ErrorAt::AllocateHeightMap));
  ColourMap = static_cast<uint8_t*>(AllocateBuffer(MapBytes, ErrorAt::AllocateColourMap));
  ProjectionTable = static_cast<uint16_t*>(
      AllocateBuffer(ProjectionTableBytes, ErrorAt::AllocateProjectionTable));
  CloudTexture = static_cast<uint8_t*>(AllocateBuffer(MapBytes, ErrorAt::AllocateCloudTexture));
  TitleStrip = static_cast<uint8_t*>(AllocateBuffer(TitleStripBytes, ErrorAt::AllocateTitleStrip));

  FetchFontGlyphs();
  SetMode13h();

  // The heightmap, drawn on the screen while it is computed.
  generate_height_map();

  // The wait screen: everything black but the two text colours, which fade
  // in while the world tables are built behind the text.
  BlackPalette();
  TextColour = 255;
  OutlineColour = 254;
  DrawOutlinedText(80, 100, "Please Wait...");
  FadeInTextColours();

  TextColour = 234;
  OutlineColour = 230;
  BuildTitleStrip();
  BuildColourMap();
  BuildCloudTexture();
  FadeOutTextColours();

  // The flight starts on a clean picture; row 199 keeps this 0 throughout.
  for (int i = 0; i < ScreenPixels; ++i) VgaScreen[i] = 0;
  LoadLandscapePalette();
  BuildProjectionTable();
  RunFrameLoop();

  SetTextMode();
  HeapFree(TitleStrip, TitleStripBytes);
  HeapFree(CloudTexture, MapBytes);
  HeapFree(ProjectionTable, ProjectionTableBytes);
  HeapFree(ColourMap, MapBytes);
  HeapFree(HeightMap, MapBytes);

  for (const char* line : CreditLines) ConsoleWriteLine(line);
  ExitProgram(0);
}
