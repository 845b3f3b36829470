// The title strip: the banner in rows 84..99, its letters filled with a
// drifting wave pattern.
#pragma once

#include <cstdint>

// The wave's phases in degrees: X steps by 2 through 0..358, Y by 3 through
// 0..357. Zero at program start; they advance only when the strip is drawn.
extern uint16_t StripPhaseX;
extern uint16_t StripPhaseY;

// Draws the banner on screen rows 0..15 in TextColour and OutlineColour,
// copies it into TitleStrip rows 0..15 and fills the pattern rows 16..63.
void BuildTitleStrip();

// The start in TitleStrip of the pattern window for the given phases:
// 5120 + (dy mod 16) * 320 + dx, within 5120..9980.
int TitleStripWindow(uint16_t phase_x, uint16_t phase_y);

// Writes VgaScreen bytes 26880..31999 (rows 84..99): banner plus a window of
// the pattern; then advances the phases.
void DrawTitleStrip();
