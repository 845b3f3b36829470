// The landscape: rows 100..198 of every column, cast front to back.
#pragma once

#include "render/vector_paths.h"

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
