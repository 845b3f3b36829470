// scape_engine_check: writes what the engine computes, as bytes, so that
// two builds of it (the native one and the Windows one under Wine) can be
// compared file for file:
//
//   scape_engine_check trig FILE
//       the sines and cosines the engine computes (render/exact_sine.h),
//       for every input it can give them: each double's 8 bytes,
//       little-endian
//   scape_engine_check julia|mandel DIRECTORY RETRACE...
//       the program flown on the scripted host; as each RETRACE given
//       begins, the screen (64000 bytes) and the palette (768 levels) go to
//       DIRECTORY/frame-RETRACE.bin; after the last the run ends (Esc).
//       The run's own files (julia.8rw) go to DIRECTORY too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"
#include "host/scripted/scripted_host.h"
#include "platform.h"
#include "render/exact_sine.h"
#include "render/heading_trig.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "scape_engine_check: %s\n", why.c_str());
  std::exit(1);
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

void Append(std::vector<uint8_t>& out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Each expression as the engine writes it (render/heading_trig.h,
// render/title_strip.cpp, driver/frame_loop.cpp), over the whole range of
// its input.
std::vector<uint8_t> TrigValues() {
  constexpr double pi = std::numbers::pi;
  std::vector<uint8_t> out;
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    const auto v = static_cast<uint16_t>(n);
    Append(out, HeadingSine(v));
    Append(out, HeadingCosine(v));
    Append(out, ExactSine(v / 180.0 * pi));            // the title strip's window
    for (const double period : {360.0, 400.0, 125.0})  // the autopilot's curves
      Append(out, ExactSine(v / period * std::numbers::pi));
  }
  for (int x = 0; x < 320; ++x) Append(out, ExactSine(x / 45.0 * pi));  // the title strip's pattern
  for (int y = 0; y < 48; ++y) Append(out, ExactSine(y / 8.0 * pi));
  return out;
}

uint32_t Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 1'000'000)
    Fail(std::string("not a retrace: ") + text);
  return static_cast<uint32_t>(value);
}

void FlyAndDump(std::string_view program, const std::string& directory,
                const std::set<uint32_t>& retraces) {
  std::filesystem::current_path(directory);
  HostScript script;
  script.Keys = {{*retraces.rbegin(), 27}};
  script.OnRetrace = [&](uint32_t retrace) {
    if (!retraces.contains(retrace)) return;
    std::vector<uint8_t> frame(VgaScreen, VgaScreen + ScreenPixels);
    for (const DacLevels& c : ScriptedCurrentLog().Palette)
      frame.insert(frame.end(), {c.Red, c.Green, c.Blue});
    const std::string name = "frame-" + std::to_string(retrace) + ".bin";
    if (!WriteFile(name, frame.data(), frame.size())) Fail("cannot write " + name);
  };
  ScriptedBegin(script);
  try {
    RunProgram(program == "julia" ? GenerateJuliaMap : GenerateMandelbrotMap);
  } catch (const ScriptedExit& exit) {
    if (exit.Code != 0) Fail("the run ended with exit code " + std::to_string(exit.Code));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "trig" && argc == 3) {
    const std::vector<uint8_t> values = TrigValues();
    if (!WriteFile(argv[2], values.data(), values.size()))
      Fail(std::string("cannot write ") + argv[2]);
    return 0;
  }
  if ((what == "julia" || what == "mandel") && argc >= 4) {
    std::set<uint32_t> retraces;
    for (int i = 3; i < argc; ++i) retraces.insert(Number(argv[i]));
    FlyAndDump(what, argv[2], retraces);
    return 0;
  }
  Fail("usage: scape_engine_check trig FILE | julia|mandel DIRECTORY RETRACE...");
}
