// A long flight on the scripted host under a random stream of key bytes,
// checking after every frame that nothing strays: each layer writes only its
// own rows, row 199 and the hidden bytes stay as they were, and the camera
// and the phases stay in their ranges. It ends with Esc, the credits and
// exit code 0.
//
//   scape_soak [frames] [seed]      (defaults: 1000000 frames, seed 1)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "driver/frame_loop.h"
#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "render/title_strip.h"
#include "test_support.h"

namespace {

constexpr uint32_t FirstFrame = 64 + 63 + 1;  // after the two fades

// The keys that act, so that the switches and modes really change often.
constexpr uint8_t ActingKeys[] = {'a', 'A', '1', '2', '3', 'i', 'I', ',', '.'};
constexpr uint8_t ArrowScans[] = {72, 75, 77, 80};

std::vector<ScriptedKey> RandomKeys(uint32_t frames, uint32_t seed, uint64_t& bytes) {
  std::mt19937 random(seed);
  std::vector<ScriptedKey> keys;
  bytes = 0;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    if (random() % 4 != 0) continue;                        // a burst in a quarter of the frames
    const int burst = 1 + static_cast<int>(random() % 20);  // beyond the buffer's 15 at times
    for (int n = 0; n < burst; ++n) {
      ScriptedKey key{FirstFrame + frame, 0};
      switch (random() % 10) {
        case 0:
        case 1: key.Code = ActingKeys[random() % sizeof ActingKeys]; break;
        case 2:
          key.Extended = true;
          key.Code = ArrowScans[random() % sizeof ArrowScans];
          break;
        case 3:
          key.Extended = true;  // any scan code, the acting ones included
          key.Code = static_cast<uint8_t>(random());
          break;
        default: key.Code = static_cast<uint8_t>(random());
      }
      // Esc comes only at the end. Under the autopilot a scan code is read
      // as an ordinary key, so scan code 27 (Alt+]) would end it too.
      if (key.Code == 27) key.Code = 28;
      bytes += key.Extended ? 2 : 1;
      keys.push_back(key);
    }
  }
  keys.push_back({FirstFrame + frames, 27});
  ++bytes;
  return keys;
}

// What the previous frame began with.
struct FrameStart {
  bool Valid = false;
  uint8_t Landscape, Sky, Title;
  uint16_t StripX, StripY;
  std::vector<uint8_t> Screen = std::vector<uint8_t>(65536);
};
FrameStart Previous;
uint64_t Failures;

void Fail(const char* what, uint32_t retrace) {
  if (Failures++ < 10) {
    char line[160];
    std::snprintf(line, sizeof line, "soak: %s (frame starting at retrace %u)", what, retrace);
    ConsoleWriteErrorLine(line);
  }
}

bool RowsSame(const std::vector<uint8_t>& before, int first_row, int last_row) {
  return std::memcmp(before.data() + first_row * 320, VgaScreen + first_row * 320,
                     static_cast<size_t>(last_row - first_row + 1) * 320) == 0;
}

void CheckFrame(uint32_t retrace) {
  if (retrace <= FirstFrame) return;  // the flight has not drawn yet
  for (int x = 0; x < 320; ++x)
    if (VgaScreen[199 * 320 + x] != 0) return Fail("row 199 was written", retrace);
  if (Previous.Valid) {
    if (!Previous.Landscape && !RowsSame(Previous.Screen, 100, 199))
      Fail("landscape rows changed while off", retrace);
    if (!Previous.Sky && !RowsSame(Previous.Screen, 0, 83))
      Fail("sky rows changed while off", retrace);
    if (!Previous.Title && !RowsSame(Previous.Screen, 84, 99))
      Fail("title rows changed while off", retrace);
    if (!Previous.Title && (StripPhaseX != Previous.StripX || StripPhaseY != Previous.StripY))
      Fail("title phases moved while off", retrace);
    if (std::memcmp(Previous.Screen.data() + 64000, VgaScreen + 64000, 1536) != 0)
      Fail("hidden bytes changed", retrace);
  }
  if (PhaseX >= 720 || PhaseY >= 800 || PhaseTurn >= 250)
    Fail("autopilot phase out of range", retrace);
  if (StripPhaseX >= 360 || StripPhaseX % 2 || StripPhaseY >= 360 || StripPhaseY % 3)
    Fail("strip phase out of range", retrace);
  const int speed = Autopilot ? 3 : 4, turn = Autopilot ? 16 : 48;
  if (std::abs(Camera.VelX) > speed || std::abs(Camera.VelY) > speed ||
      std::abs(Camera.VelHeading) > turn)
    Fail("velocity out of range", retrace);
  if (LandscapeLayer > 1 || SkyLayer > 1 || TitleLayer > 1 || Autopilot > 1 || TimingColours > 1)
    Fail("switch neither on nor off", retrace);

  Previous.Valid = true;
  Previous.Landscape = LandscapeLayer;
  Previous.Sky = SkyLayer;
  Previous.Title = TitleLayer;
  Previous.StripX = StripPhaseX;
  Previous.StripY = StripPhaseY;
  std::memcpy(Previous.Screen.data(), VgaScreen, 65536);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t frames =
      argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;

  HostScript script;
  script.WorkingDirectory = MakeTempDirectory();
  uint64_t bytes = 0;
  script.Keys = RandomKeys(frames, seed, bytes);
  script.RetraceLimit = FirstFrame + frames + 1000;
  script.EventLimit = 0;  // the log would only grow
  script.OnRetrace = CheckFrame;

  const HostLog log = RunJuliascape(script);
  const uint32_t flown = log.Retraces >= FirstFrame ? log.Retraces - FirstFrame + 1 : 0;
  std::printf("soak: %u frames flown, %zu keys (%llu key bytes) sent, exit code %d\n", flown,
              script.Keys.size(), static_cast<unsigned long long>(bytes), log.ExitCode);
  for (const auto& line : log.ErrorConsole) std::printf("%s\n", line.c_str());

  bool ok = log.ExitCode == 0 && log.ErrorConsole.empty() && log.Console.size() == 7;
  // Esc came last, after the stream, behind at most a full buffer of keys
  // that are taken one per frame: every frame of the stream was flown.
  ok = ok && flown >= frames + 1 && flown <= frames + 16;
  std::printf("soak: %s\n", ok ? "passed" : "FAILED");
  std::string cleanup = "rm -rf '" + script.WorkingDirectory + "'";
  if (std::system(cleanup.c_str()) != 0) return 2;
  return ok ? 0 : 1;
}
