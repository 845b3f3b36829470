// The window's icon: the program's own picture, made when the program is
// built (tools/icons). Each program links its own; this header sees no SDL,
// so the made source needs nothing but it.
#pragma once

#include <cstdint>

struct WindowIcon {
  int Width, Height;
  const uint8_t* Rgb;  // Width x Height pixels of three bytes, rows one after another
};

extern const WindowIcon ProgramWindowIcon;
