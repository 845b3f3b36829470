// The worlds the benchmarks fly over: the real maps of both programs, and
// a camera path that turns and moves every frame.
#pragma once

#include <cstdint>

#include "shared_state.h"

// The world of one program, as it stands when its flight begins.
struct World {
  uint8_t Heights[MapBytes], Colours[MapBytes];
};
extern World JuliaWorld, MandelbrotWorld;

// Builds both worlds and the tables every frame reads (title strip, cloud
// texture, projection table) in the test buffers, on the scripted host.
// The Julia generator writes its dump file into the current directory.
void SetUpWorlds();

// Puts a world's maps in the buffers and the camera at the flight's start.
void Use(const World& world);

// One step of the flight path.
void MoveCamera();
