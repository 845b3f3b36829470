// The program driver: the fixed course of a run, shared by both programs.
// It owns the five heap buffers and the text colours (shared_state.h).
#pragma once

#include "shared_state.h"

using HeightMapGenerator = void (*)();

// The whole run, from start-up to the credits; never returns.
[[noreturn]] void RunProgram(HeightMapGenerator generate_height_map);
