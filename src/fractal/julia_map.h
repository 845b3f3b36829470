// The cubic Julia heightmap of juliascape, and its dump file "julia.8rw".
#pragma once

// Fills HeightMap with heights 96..127, drawing them on the screen as they
// come, then writes the map to "julia.8rw" in the current directory. A file
// error ends the program with a run-time error.
void GenerateJuliaMap();
