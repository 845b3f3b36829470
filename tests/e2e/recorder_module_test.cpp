// The recorder's module as the programs meet it: they link no FFmpeg
// library, map none until a recording starts and then load the module
// found beside them; a module that is missing, cannot be loaded or is of
// another version makes the recording fail to start, with one line naming
// what is missing (for an installed program without its module, the
// package to install), and nothing else changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "host/recorder/video_encoding.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ModuleName = "scape-video-encoding.so";
constexpr auto ToolLimit = std::chrono::milliseconds(60000);

// A copy of juliascape in a folder of its own, bin/, with the given file
// beside it as its module (none: no module), and a run/ folder to run in.
// The copy finds nothing of the build tree: the module is looked for only
// beside the program's own file and at the installed place relative to it,
// which is inside the temporary folder too. As a build tree, bin/ has a
// CMakeCache.txt too.
class ProgramCopy {
 public:
  explicit ProgramCopy(const char* module, bool build_tree = false) {
    fs::create_directory(dir_.Path() + "/bin");
    fs::create_directory(dir_.Path() + "/run");
    fs::copy_file(JuliascapePath, Program());
    if (module != nullptr) fs::copy_file(module, dir_.Path() + "/bin/" + ModuleName);
    if (build_tree) std::ofstream(dir_.Path() + "/bin/CMakeCache.txt") << "# a build tree\n";
  }
  std::string Program() const { return dir_.Path() + "/bin/juliascape"; }
  std::string Run() const { return dir_.Path() + "/run"; }

 private:
  TempDirectory dir_;
};

// Whether the process has a file of the name mapped (a shared object it
// has loaded), by /proc/PID/maps.
bool Maps(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + name) != std::string::npos) return true;
  return false;
}

// The shared objects a file loads, all of them (ldd's lines).
std::string LoadedLibraries(const std::string& file) {
  const ChildExit r = RunCommand({"ldd", file}, ToolLimit);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  return r.Stdout;
}

TEST(RecorderModule, TheProgramsLoadNoFFmpegLibraryAndTheModuleDoes) {
  for (const char* program : {JuliascapePath, MandelscapePath}) {
    SCOPED_TRACE(program);
    const std::string libraries = LoadedLibraries(program);
    EXPECT_NE(libraries.find("libSDL2"), std::string::npos) << libraries;
    for (const char* ffmpeg : {"libavformat", "libavcodec", "libavutil", "libswscale"})
      EXPECT_EQ(libraries.find(ffmpeg), std::string::npos) << ffmpeg << " in\n" << libraries;
  }
  const std::string libraries = LoadedLibraries(VIDEO_MODULE_PATH);
  for (const char* ffmpeg : {"libavformat", "libavcodec", "libavutil", "libswscale"})
    EXPECT_NE(libraries.find(ffmpeg), std::string::npos) << ffmpeg << " not in\n" << libraries;
}

// A flight in the window maps neither the module nor FFmpeg's libraries
// until Shift+F12 starts a recording; then both are there.
TEST(RecorderModule, ShiftF12LoadsTheModuleOnlyThen) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child({JuliascapePath, "--clock=12:00:00.00"}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  EXPECT_FALSE(Maps(child.Pid(), ModuleName));
  EXPECT_FALSE(Maps(child.Pid(), "libavcodec.so"));
  ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(WindowTitle(window).find("recording juliascape-0001.mkv"), std::string::npos)
      << WindowTitle(window);
  EXPECT_TRUE(Maps(child.Pid(), ModuleName));
  EXPECT_TRUE(Maps(child.Pid(), "libavcodec.so"));
  ASSERT_TRUE(TypeKeys(window, {"shift+F12", "Escape"}));
  const ChildExit r = child.Wait(RunLimit);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_TRUE(fs::exists(dir.File("juliascape-0001.mkv")));
}

struct ModuleCase {
  const char* Name;
  const char* Module;  // put beside the program; nullptr: none
  bool BuildTree;      // the program in a build tree, not installed
  std::string Line;    // the first of the two lines on standard error
};

// What an installed program without its module says: the package to install.
const std::string NotInstalled =
    std::string(ModuleName) + " is not installed: install the package scape-recorder";

// --record with a module that cannot be had is a bad option, as a file
// that cannot be made is: one line that names what is missing, exit code
// 2, nothing written. With the real module beside it, the same copy
// records.
TEST(RecorderModule, ARecordingWithoutAWorkingModuleIsABadOption) {
  {
    ProgramCopy copy(VIDEO_MODULE_PATH);
    ChildProcess child({copy.Program(), "--headless", "--frames=5", "--record=x.mkv"}, copy.Run());
    ExpectCreditsAndSuccess(child.Wait(RunLimit));
    EXPECT_TRUE(fs::file_size(copy.Run() + "/x.mkv") > 0);
  }
  const std::string module = std::string("juliascape: x.mkv: ") + ModuleName + ": ";
  const ModuleCase cases[] = {
      {"no module installed", nullptr, false, "juliascape: x.mkv: " + NotInstalled},
      {"no module in the build tree", nullptr, true,
       module + "cannot open shared object file: No such file or directory"},
      {"a library of it missing", NEEDS_ABSENT_LIBRARY_PATH, false,
       module + ABSENT_LIBRARY_NAME +
           ": cannot open shared object file: No such file or directory"},
      {"a module of another version", STALE_VIDEO_MODULE_PATH, false,
       module + "from another version of the program (its table is version " +
           std::to_string(VideoEncodingVersion + 1) + ", " +
           std::to_string(sizeof(VideoEncodingTable)) + " bytes; this program's is version " +
           std::to_string(VideoEncodingVersion) + ", " +
           std::to_string(sizeof(VideoEncodingTable)) + " bytes)"},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ProgramCopy copy(c.Module, c.BuildTree);
    ChildProcess child({copy.Program(), "--headless", "--frames=5", "--record=x.mkv"}, copy.Run());
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stderr, c.Line + "\nTry 'juliascape --help'.\n");
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(ListDirectory(copy.Run()), std::vector<std::string>{});
  }
}

// Shift+F12 without the module tells why, naming the package to install, in
// the title and on standard error, and the flight goes on to its end.
TEST(RecorderModule, ShiftF12WithoutTheModuleTellsWhyAndTheFlightGoesOn) {
  SKIP_WITHOUT_DISPLAY();
  ProgramCopy copy(nullptr);
  ChildProcess child({copy.Program(), "--clock=12:00:00.00"}, copy.Run());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
  std::this_thread::sleep_for(200ms);
  const std::string notice = "cannot record: " + NotInstalled;
  EXPECT_NE(WindowTitle(window).find(notice), std::string::npos) << WindowTitle(window);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
  ExpectCreditsAndSuccess(child.Wait(RunLimit), "juliascape: " + notice + "\n");
  EXPECT_EQ(ListDirectory(copy.Run()), std::vector<std::string>{"julia.8rw"});
}

}  // namespace
