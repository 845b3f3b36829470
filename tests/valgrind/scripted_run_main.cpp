// One whole scripted run of a program on the scripted host, in this process
// (no child), so that a memory checker sees all of it:
//
//   scape_scripted_run julia|mandel [frames]
//
// The flight lasts the given number of frames (default 200) under a few
// keys, then Esc. Exits with the program's exit code.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/scripted/scripted_host.h"

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "julia") != 0 && std::strcmp(argv[1], "mandel") != 0)) {
    std::fprintf(stderr, "usage: scape_scripted_run julia|mandel [frames]\n");
    return 2;
  }
  const bool julia = std::strcmp(argv[1], "julia") == 0;
  const uint32_t frames =
      argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 200;

  // The Julia map is written to the current directory: use a fresh one.
  char dir[] = "/tmp/scape-run-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 2;

  constexpr uint32_t First = 64 + 63 + 1;
  HostScript script;
  script.Keys = {{First + 10, '1'}, {First + 12, '1'},      {First + 20, 'i'},
                 {First + 30, 'a'}, {First + 31, 77, true}, {First + 32, ','},
                 {First + 40, '2'}, {First + 41, '3'},      {First + frames, 27}};
  ScriptedBegin(script);
  int code = -1;
  try {
    RunProgram(julia ? GenerateJuliaMap : GenerateMandelbrotMap);
  } catch (const ScriptedExit& exit) {
    code = exit.Code;
  }
  for (const auto& line : ScriptedCurrentLog().Console) std::printf("%s\n", line.c_str());
  unlink("julia.8rw");
  if (chdir("/") != 0 || rmdir(dir) != 0) return 2;
  return code;
}
