// Presenting a refresh the way the window did before it drew straight from
// the screen's bytes: the whole 320 x 200 picture composed in its palettes
// first, then each output row scaled from it through two rows scaled
// across (the composed picture's scaling, which the browser and the
// recordings still use), the whole output drawn every time. The window's drawing must
// give exactly these bytes; the benchmarks measure it against this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/pc/beam_palette.h"
#include "host/picture/composed_scaling.h"

// A whole present as the window made it: the refresh composed, then scaled
// into the output (of the size the scaler was planned for).
struct BaselinePresenter {
  SharpScaler Scaler;
  std::vector<uint32_t> Picture = std::vector<uint32_t>(64000);
  BorderColours Border{};
};

void BaselinePresent(BaselinePresenter& presenter, const BeamPalette& beam, const uint8_t* screen,
                     uint32_t* output, size_t pitch, int width, int height);
