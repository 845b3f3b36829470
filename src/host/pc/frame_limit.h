// The machine typing Esc after the N-th frame of the flight, for timed
// showings and scripts.
//
// A frame of the flight is told by the one platform call that only the
// flight makes: each frame ends by asking KeyAvailable once whether a key
// is waiting (where it looks for Esc), and nothing else in a run asks it.
// The driver never reads the keyboard before the flight, and the heightmap
// and the fades only wait for retraces and refresh points, so retraces
// would not do (the fades wait for 127 of them first). The N-th
// KeyAvailable call thus ends the N-th frame; an Esc typed just before it
// looks is read there, and the loop ends without drawing another frame.
#pragma once

#include <cstdint>

struct FrameLimit {
  uint32_t Frames = 0;   // Esc after this many frames of the flight; 0: never
  uint32_t Counted = 0;  // frames ended so far, up to Frames
  bool Typed = false;    // the Esc is in the key buffer
};

// Counts the frame that a KeyAvailable call ends; called before it looks
// at the key buffer. Types Esc at the N-th frame, behind any key already
// waiting, as a typed key goes; should the buffer then be full, the Esc is
// typed at the first frame after that with room for it.
void CountFlightFrame(FrameLimit& limit);
