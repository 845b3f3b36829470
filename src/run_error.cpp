#include "run_error.h"

#include <cstdio>

#include "platform.h"

void RunError(uint16_t number, CodeLocation where) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.", number, where.Unit,
                where.Site);
  ConsoleWriteErrorLine(line);
  // The exit code is the error number; every number this program reports
  // is below 256.
  ExitProgram(static_cast<uint8_t>(number));
}
