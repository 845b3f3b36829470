// The terrain colours: slope shading, and lakes on broad flats of height 97.
#pragma once

// Fills ColourMap from HeightMap (16..24 terrain, 160 lake), then lowers
// every lake cell of HeightMap to 107.
void BuildColourMap();
