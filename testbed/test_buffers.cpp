#include "test_buffers.h"

#include <cstdint>

#include "driver/program_driver.h"

namespace {
uint8_t TestHeightMap[MapBytes];
uint8_t TestColourMap[MapBytes];
uint16_t TestProjectionTable[ProjectionTableBytes / 2];
uint8_t TestCloudTexture[MapBytes];
uint8_t TestTitleStrip[TitleStripBytes];
}  // namespace

void UseTestBuffers() {
  HeightMap = TestHeightMap;
  ColourMap = TestColourMap;
  ProjectionTable = TestProjectionTable;
  CloudTexture = TestCloudTexture;
  TitleStrip = TestTitleStrip;
}
