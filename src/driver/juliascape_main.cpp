// juliascape: the flight over the cubic Julia landscape, which it also
// writes to "julia.8rw".
#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "platform.h"

// The command line is the machine's: it sets up the host, never the run.
int main(int argc, char* argv[]) {
  SetUpMachine(argc, argv);
  RunProgram(GenerateJuliaMap);
}
