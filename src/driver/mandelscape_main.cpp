// mandelscape: the flight over the Mandelbrot landscape and its lakes.
#include "driver/program_driver.h"
#include "fractal/mandelbrot_map.h"

int main() { RunProgram(GenerateMandelbrotMap); }
