// Keys typed by the machine at given frames of the flight, for scripted
// runs (--keys): "a@200,1@900,esc@1500" types A at the end of flight frame
// 200, 1 at the end of frame 900 and Esc at the end of frame 1500.
//
// A key is one printable character (but ',' and '@', which are "comma" and
// "at"), or a name, in any case: esc, enter, space, tab, backspace, up,
// down, left, right, home, end, pageup, pagedown, insert, delete, f1..f10.
// Frames count from 1 as --frames counts them (frame_limit.h): the key goes
// into the keyboard buffer as that frame ends, behind what is waiting, as a
// typed key; keys of one frame go in the order written. Should the buffer
// be full, a key waits for the first frame end with room.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyAtFrame {
  uint32_t Frame = 0;     // typed as this frame of the flight ends (1 on)
  uint8_t Character = 0;  // its character code, or 0 for an extended key
  uint8_t ScanCode = 0;   // an extended key's scan code
};

struct KeyScript {
  std::vector<KeyAtFrame> Keys;  // by frame; of one frame, as written
  size_t Typed = 0;              // keys typed so far
  uint32_t Counted = 0;          // frames of the flight ended so far
};

// Reads a script; empty, or why it will not do ("expected KEY@FRAME ...").
std::string ReadKeyScript(std::string_view text, KeyScript& script);

// The script types Esc at some frame: it ends the flight.
bool KeyScriptEnds(const KeyScript& script);

// Counts the frame that a KeyAvailable call ends and types what is due;
// called before the call looks at the key buffer.
void PlayKeyScript(KeyScript& script);
