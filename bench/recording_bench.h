// Recording: how fast a headless run is recorded, and the lossless forms
// the .mkv's was chosen from, measured on the flight's own frames.
#pragma once

// Registers the benchmarks; call before benchmark::RunSpecifiedBenchmarks.
void RegisterRecordingBenchmarks();
