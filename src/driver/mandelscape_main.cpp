// mandelscape: the flight over the Mandelbrot landscape and its lakes.
#include "driver/program_driver.h"
#include "fractal/mandelbrot_map.h"
#include "platform.h"

// The command line is the machine's: it sets up the host, never the run.
int main(int argc, char* argv[]) {
  SetUpMachine(argc, argv);
  RunProgram(GenerateMandelbrotMap);
}
