// The landscape: rows 100..198 of every column, cast front to back.
#pragma once

#include <cstdint>

#include "render/vector_paths.h"

// What every cast shares. Rows HorizonRow..BottomRow - 1 are the landscape;
// row HorizonRow (shared_state.h) always takes the horizon colour, row
// BottomRow is never written. A ray takes CasterSteps steps, step 1 the
// nearest.
constexpr int BottomRow = 199;
constexpr int CasterSteps = 100;
constexpr uint8_t HorizonColour = 254;

// Near terrain is brighter: what step k adds to the map's colour runs from 80
// at step 1 down to 30 at step 100 (the sum wraps as a byte).
constexpr uint8_t StepShade(int k) { return static_cast<uint8_t>((161 - k) / 2); }

// Draws the terrain seen from Camera.X, Camera.Y (their low bytes) along the
// rays of RayTable. Writes rows 100..198 of VgaScreen completely and nothing
// else; row 199 is never written. Uses the fastest of the casts below that
// the processor can run.
void CastVoxelColumns();

// The same picture, byte for byte, cast a pair of columns at a time in
// plain C++: runs everywhere.
void CastColumnPairs();

// The same picture cast 16 columns at a time with SSE4.1 vectors, and with
// AVX2 (see vector_paths.h for where each is built and may be called).
#if SCAPE_HAS_SSE41_PATHS
void CastColumnGroups();  // only where Sse41Available()
#endif
#if SCAPE_HAS_AVX2_PATHS
void CastAvx2ColumnGroups();  // only where Avx2Available()
#endif
