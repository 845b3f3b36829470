// The PC keyboard's modifiers in the window, typed as a user types them
// (xdotool): Shift, Ctrl and Alt with a key give the bytes a PC's BIOS
// gave, so that those the flight ignores leave it as it was, and those
// whose scan code the autopilot reads as a key act as that key does. The
// flights are held frame by frame against the program's own headless
// runs, through their recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"

namespace {

constexpr auto ToolLimit = std::chrono::milliseconds(60000);
constexpr const char* Clock = "--clock=12:00:00.00";
// The wait screen's frames, which come before the flight's in a recording.
constexpr size_t WaitScreenFrames = 127;

// Each frame's MD5 as ffmpeg decodes the recording.
std::vector<std::string> FramesOf(const std::string& path) {
  const ChildExit r = RunCommand(
      {"ffmpeg", "-v", "error", "-i", path, "-pix_fmt", "rgb24", "-f", "framemd5", "-"}, ToolLimit);
  EXPECT_EQ(r.ExitCode, 0) << path << ": " << r.Stderr;
  std::vector<std::string> hashes;
  for (const std::string& line : r.StdoutLines)
    if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 2));
  return hashes;
}

// A recorded run of juliascape: its end and its frames.
struct RecordedRun {
  ChildExit Exit;
  std::vector<std::string> Frames;
};

RecordedRun Headless(const std::vector<std::string>& options) {
  TempDirectory dir;
  std::vector<std::string> argv{JuliascapePath, "--headless", Clock, "--record=h.mkv"};
  argv.insert(argv.end(), options.begin(), options.end());
  ChildProcess child(argv, dir.Path());
  RecordedRun run{child.Wait(RunLimit), {}};
  run.Frames = FramesOf(dir.File("h.mkv"));
  return run;
}

// A run in the window, the keys typed `after` its start (on the wait
// screen, or in the flight), then the end: --frames, or Esc typed after
// the keys when frames is 0.
RecordedRun InTheWindow(std::chrono::milliseconds after, const std::vector<std::string>& keys,
                        int frames) {
  TempDirectory dir;
  std::vector<std::string> argv{JuliascapePath, Clock, "--record=w.mkv"};
  if (frames > 0) argv.push_back("--frames=" + std::to_string(frames));
  ChildProcess child(argv, dir.Path());
  const WindowId window = ShownWindow(child);
  EXPECT_NE(window, 0u);
  std::this_thread::sleep_for(after - std::chrono::duration_cast<std::chrono::milliseconds>(
                                          SteadyClock::now() - child.Started()));
  EXPECT_TRUE(TypeKeys(window, keys));
  if (frames == 0) {
    EXPECT_TRUE(TypeKeys(window, {"Escape"}));
  }
  RecordedRun run{child.Wait(RunLimit), {}};
  run.Frames = FramesOf(dir.File("w.mkv"));
  return run;
}

bool IsPrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Keys whose bytes the flight ignores under the autopilot: Alt+A is 0, 30
// (not A), Ctrl+Right 0, 116 (not the arrow), and so on; none of the scan
// codes is a key the flight acts on.
TEST(Keyboard, ModifiedKeysTheFlightIgnoresLeaveItAsItWas) {
  SKIP_WITHOUT_DISPLAY();
  const std::vector<std::string> keys = {"alt+a",     "ctrl+Right",  "ctrl+Left", "ctrl+Up",
                                         "ctrl+Down", "alt+shift+a", "ctrl+1",    "alt+1",
                                         "shift+F1",  "ctrl+F1",     "alt+F1",    "shift+Tab"};
  const RecordedRun typed = InTheWindow(InFlight, keys, 0);
  ExpectCreditsAndSuccess(typed.Exit);
  const RecordedRun untouched = Headless({"--frames=1500"});
  ASSERT_EQ(untouched.Frames.size(), WaitScreenFrames + 1500);
  // Esc came after the keys, each of which the flight read in a frame of
  // its own (two for an extended key).
  EXPECT_GT(typed.Frames.size(), WaitScreenFrames + 2 * keys.size());
  EXPECT_TRUE(IsPrefix(typed.Frames, untouched.Frames))
      << "the flight went another way than without the keys";
}

// Ctrl+F4 is 0, 97. Under the autopilot the flight reads the 97 as a key
// of its own in the next frame: 'a', the autopilot off. Typed on the wait
// screen, its 0 is read in the first frame of the flight and its 97 in the
// second, where the machine's --keys=a@2 types 'a'.
TEST(Keyboard, CtrlF4UnderTheAutopilotIsTheAThatItsScanCodeIs) {
  SKIP_WITHOUT_DISPLAY();
  const RecordedRun typed = InTheWindow(OnWaitScreen, {"ctrl+F4"}, 60);
  ExpectCreditsAndSuccess(typed.Exit);
  const RecordedRun a = Headless({"--keys=a@2", "--frames=60"});
  ASSERT_EQ(a.Frames.size(), WaitScreenFrames + 60);
  EXPECT_EQ(typed.Frames, a.Frames);
  // And the A took effect: without it the autopilot flies on.
  const RecordedRun untouched = Headless({"--frames=60"});
  EXPECT_NE(untouched.Frames.back(), a.Frames.back());
}

}  // namespace
