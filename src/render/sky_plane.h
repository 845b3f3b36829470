// The sky: the cloud texture laid on a ceiling in perspective, rows 0..83.
#pragma once

#include "render/vector_paths.h"

// Draws CloudTexture as seen from Camera.Heading, Camera.X and Camera.Y.
// Writes rows 0..83 of VgaScreen completely and nothing else. Uses the
// fastest of the ways below that the processor can run.
void DrawSkyPlane();

// The same picture, byte for byte, a row at a time in plain C++: runs
// everywhere.
void DrawSkyRows();

// The same picture 16 pixels at a time with SSE4.1 vectors (see
// vector_paths.h for where it is built and may be called).
#if SCAPE_HAS_SSE41_PATHS
void DrawSkyPixelGroups();  // only where Sse41Available()
#endif
