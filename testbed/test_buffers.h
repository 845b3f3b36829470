// The engine's five buffers in static storage, for programs and tests that
// call the engine's procedures directly (no allocation, no program run).
#pragma once

// Points HeightMap, ColourMap, ProjectionTable, CloudTexture and TitleStrip
// at the storage.
void UseTestBuffers();
