// The sky: the cloud texture laid on a ceiling in perspective, rows 0..83.
#pragma once

// Draws CloudTexture as seen from Camera.Heading, Camera.X and Camera.Y.
// Writes rows 0..83 of VgaScreen completely and nothing else.
void DrawSkyPlane();
