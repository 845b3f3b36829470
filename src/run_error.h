// Fatal run-time errors, reported once in the classic form
//   Runtime error 203 at 0001:0003.
// and ended with the error number as the exit code. Nothing is cleaned up
// first: the display stays as it is.
#pragma once

#include <cstdint>

// Where an error arose. The first group names the subsystem (1 the driver,
// 2 the display, 3 the world tables, 4 the heightmaps, 5 the renderer), the
// second numbers the call site within it. The values are fixed, so a report
// always points at the same place.
struct CodeLocation {
  uint16_t Unit;
  uint16_t Site;
};

namespace ErrorAt {
// Allocation of the five heap buffers, in the order they are allocated.
constexpr CodeLocation AllocateHeightMap{1, 1};
constexpr CodeLocation AllocateColourMap{1, 2};
constexpr CodeLocation AllocateProjectionTable{1, 3};
constexpr CodeLocation AllocateCloudTexture{1, 4};
constexpr CodeLocation AllocateTitleStrip{1, 5};
// The dump file of the Julia heightmap.
constexpr CodeLocation CreateDumpFile{4, 1};
constexpr CodeLocation WriteDumpFile{4, 2};
constexpr CodeLocation CloseDumpFile{4, 3};
}  // namespace ErrorAt

constexpr uint8_t HeapOverflowError = 203;

[[noreturn]] void RunError(uint16_t number, CodeLocation where);
