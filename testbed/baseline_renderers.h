// The landscape and the sky written as plainly as their algorithms read: a
// span loop per column, one texel per pixel. The production renderers must
// write exactly the same bytes; the benchmarks measure them against these.
#pragma once

void BaselineCastVoxelColumns();
void BaselineDrawSkyPlane();
