// The per-column ray steps of the landscape, rebuilt from the heading every
// frame.
#pragma once

#include <cstdint>

#include "platform.h"

// Advance per caster step of the ray through each screen column, in 1/256
// of a map cell (8.8 fixed point), within -349..349. XSteps move along the
// map's columns (the low byte of a map index), YSteps along its rows.
struct RayTableData {
  int16_t XSteps[ScreenWidth];
  int16_t YSteps[ScreenWidth];
};
extern RayTableData RayTable;

// Fills RayTable from Camera.Heading.
void BuildRayTable();
