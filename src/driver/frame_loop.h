// The flight: one frame per display refresh, the keys, the layer switches,
// the automatic pilot and the camera. It owns Camera (shared_state.h).
#pragma once

#include <cstdint>

#include "shared_state.h"

// Layer and mode switches, 1 = on.
extern uint8_t LandscapeLayer;
extern uint8_t SkyLayer;
extern uint8_t TitleLayer;
extern uint8_t Autopilot;
extern uint8_t TimingColours;

// The autopilot's three curves: PhaseX 0..719, PhaseY 0..799, PhaseTurn
// 0..249. Zero at program start, never reset, advanced only under the
// autopilot.
extern uint16_t PhaseX;
extern uint16_t PhaseY;
extern uint16_t PhaseTurn;

// The key byte read at the end of the previous frame: 255 when none was
// waiting, 0 for the first byte of an extended key; 0 before the first frame.
extern uint8_t LastKey;
extern bool QuitRequested;

// Runs frames until Esc is read; returns after the frame that read it.
void RunFrameLoop();

// One frame's key and camera work (steps after the drawing): acts on LastKey,
// moves the camera, reads the next key byte. Exposed for tests.
void UpdateControls();
void ReadNextKey();
