// The landscape: rows 100..198 of every column, cast front to back.
#pragma once

// Draws the terrain seen from Camera.X, Camera.Y (their low bytes) along the
// rays of RayTable. Writes rows 100..198 of VgaScreen completely and nothing
// else; row 199 is never written.
void CastVoxelColumns();
