// The sky: the cloud texture laid on a ceiling in perspective, rows 0..83.
#pragma once

// Draws CloudTexture as seen from Camera.Heading, Camera.X and Camera.Y.
// Writes rows 0..83 of VgaScreen completely and nothing else. Uses the
// fastest of the ways below that the processor can run.
void DrawSkyPlane();

// The same picture, byte for byte, a row at a time in plain C++: runs
// everywhere.
void DrawSkyRows();

// The same picture 16 pixels at a time with SSE4.1 vectors: on x86-64
// processors that have them (it moves 64-bit words between registers), and
// in WebAssembly built with its SIMD (whose compiler carries the SSE4.1
// operations over to it).
#if defined(__x86_64__) || (defined(__wasm_simd128__) && defined(__SSE4_1__))
#define SCAPE_SKY_HAS_PIXEL_GROUPS 1
bool SkyPixelGroupsAvailable();
void DrawSkyPixelGroups();  // only where SkyPixelGroupsAvailable()
#else
#define SCAPE_SKY_HAS_PIXEL_GROUPS 0
#endif
