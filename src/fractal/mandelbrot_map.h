// The Mandelbrot heightmap of mandelscape.
#pragma once

// Fills HeightMap with heights 97..126, drawing them on the screen as they
// come. Writes no file and cannot fail.
void GenerateMandelbrotMap();
