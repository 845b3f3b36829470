// The screen row of every height value at every distance step.
#pragma once

// Fills ProjectionTable rows 1..160, columns 0..127, with 5 * screen row,
// limited to 500..1000 (rows 100..200). Nothing else is written.
void BuildProjectionTable();
