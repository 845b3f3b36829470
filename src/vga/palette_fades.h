// The palettes of a run and the fades of the wait text.
#pragma once

// Every entry black.
void BlackPalette();
// Entry 255 up through grey levels 0..63 and entry 254 through half of
// each, one step per refresh (64 refreshes).
void FadeInTextColours();
// The same from level 62 down to 0 (63 refreshes).
void FadeOutTextColours();
// The palette of the flight: sky ramp 1..44, terrain 45..159, water
// 160..229, lettering greys 230..245, the horizon colour 254. Entry 0 is
// left as it is.
void LoadLandscapePalette();
