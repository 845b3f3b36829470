// juliascape: the flight over the cubic Julia landscape, which it also
// writes to "julia.8rw".
#include "driver/program_driver.h"
#include "fractal/julia_map.h"

int main() { RunProgram(GenerateJuliaMap); }
