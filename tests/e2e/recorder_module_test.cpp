// The recorder's module as the programs meet it: they link no FFmpeg
// library, map none until a recording starts and then load the module
// found beside them; a module that is missing, cut short, no ELF file,
// cannot be loaded or is of another version makes the recording fail to
// start, with one line naming what is wrong (for an installed program
// without its module, the package to install), and nothing else changes.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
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
  // With these bytes as its module (empty: none).
  explicit ProgramCopy(const std::vector<uint8_t>& module, bool build_tree = false)
      : ProgramCopy(nullptr, build_tree) {
    if (!module.empty()) WriteFileBytes(dir_.Path() + "/bin/" + ModuleName, module);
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
  EXPECT_NE(WindowTitle(window).find("recording juliascape-0001.mp4"), std::string::npos)
      << WindowTitle(window);
  EXPECT_TRUE(Maps(child.Pid(), ModuleName));
  EXPECT_TRUE(Maps(child.Pid(), "libavcodec.so"));
  ASSERT_TRUE(TypeKeys(window, {"shift+F12", "Escape"}));
  const ChildExit r = child.Wait(RunLimit);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_TRUE(fs::exists(dir.File("juliascape-0001.mp4")));
}

// The real module's first bytes only, as a copy stopped half way leaves
// it: cut inside its ELF header, inside its program headers, inside its
// code, and after all it loads but before its section headers end.
struct Cut {
  const char* Name;
  uint64_t Length;
};

std::vector<Cut> ModuleCuts(const std::vector<uint8_t>& module) {
  Elf64_Ehdr header{};
  std::memcpy(&header, module.data(), sizeof header);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  std::memcpy(segments.data(), module.data() + header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr));
  uint64_t code = 0, loaded = 0;
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if ((segment.p_flags & PF_X) != 0) code = segment.p_offset + segment.p_filesz / 2;
    loaded = std::max(loaded, segment.p_offset + segment.p_filesz);
  }
  return {{"inside the ELF header", 20},
          {"inside the program headers", header.e_phoff + sizeof(Elf64_Phdr) + 10},
          {"inside the code", code},
          {"inside the section headers", module.size() - 100}};
}

struct ModuleCase {
  std::string Name;
  std::vector<uint8_t> Module;  // put beside the program; empty: none
  bool BuildTree;               // the program in a build tree, not installed
  std::string Line;             // the first of the two lines on standard error
};

// What an installed program without its module says: the package to install.
const std::string NotInstalled =
    std::string(ModuleName) + " is not installed: install the package scape-recorder";

// The cases of a module that cannot be had, the line each gives after
// "NAME: ".
std::vector<ModuleCase> BrokenModules() {
  const std::string module = std::string(ModuleName) + ": ";
  std::vector<ModuleCase> cases = {
      {"no module", {}, false, NotInstalled},
      {"no module in the build tree",
       {},
       true,
       module + "cannot open shared object file: No such file or directory"},
      {"a library of it missing", ReadFileBytes(NEEDS_ABSENT_LIBRARY_PATH), false,
       module + ABSENT_LIBRARY_NAME +
           ": cannot open shared object file: No such file or directory"},
      {"a module of another version", ReadFileBytes(STALE_VIDEO_MODULE_PATH), false,
       module + "from another version of the program (its table is version " +
           std::to_string(VideoEncodingVersion + 1) + ", " +
           std::to_string(sizeof(VideoEncodingTable)) + " bytes; this program's is version " +
           std::to_string(VideoEncodingVersion) + ", " +
           std::to_string(sizeof(VideoEncodingTable)) + " bytes)"},
      {"a text file",
       {'h', 'e', 'l', 'l', 'o', '\n'},
       false,
       module + "not a shared object (no ELF header)"},
  };
  const std::vector<uint8_t> whole = ReadFileBytes(VIDEO_MODULE_PATH);
  for (const Cut& cut : ModuleCuts(whole)) {
    // Every cut takes some of the section headers, which end the file: the
    // length the ELF header asks is at least the whole file's.
    const uint64_t at_least = cut.Length < sizeof(Elf64_Ehdr) ? sizeof(Elf64_Ehdr) : whole.size();
    cases.push_back({std::string("cut ") + cut.Name,
                     {whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut.Length)},
                     false,
                     module + "the file is cut short (" + std::to_string(cut.Length) +
                         " of at least " + std::to_string(at_least) + " bytes)"});
  }
  return cases;
}

// --record with a module that cannot be had is a bad option, as a file
// that cannot be made is: one line that names what is missing, exit code
// 2, nothing written, and never a signal (a module cut short is not
// mapped: its pages past the end would be a SIGBUS). With the real module
// beside it, the same copy records.
TEST(RecorderModule, ARecordingWithoutAWorkingModuleIsABadOption) {
  {
    ProgramCopy copy(VIDEO_MODULE_PATH);
    ChildProcess child({copy.Program(), "--headless", "--frames=5", "--record=x.mkv"}, copy.Run());
    ExpectCreditsAndSuccess(child.Wait(RunLimit));
    EXPECT_TRUE(fs::file_size(copy.Run() + "/x.mkv") > 0);
  }
  for (const ModuleCase& c : BrokenModules()) {
    SCOPED_TRACE(c.Name);
    ProgramCopy copy(c.Module, c.BuildTree);
    ChildProcess child({copy.Program(), "--headless", "--frames=5", "--record=x.mp4"}, copy.Run());
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.Signal, 0);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stderr,
              std::string("juliascape: x.mp4: ") + c.Line + "\nTry 'juliascape --help'.\n");
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(ListDirectory(copy.Run()), std::vector<std::string>{});
  }
}

// Shift+F12 without a module that can be had tells why in the title and on
// standard error, and the flight goes on to its end.
TEST(RecorderModule, ShiftF12WithoutAWorkingModuleTellsWhyAndTheFlightGoesOn) {
  SKIP_WITHOUT_DISPLAY();
  const std::vector<ModuleCase> all = BrokenModules();
  for (const char* name : {"no module", "cut inside the code"}) {
    SCOPED_TRACE(name);
    const auto c =
        std::find_if(all.begin(), all.end(), [&](const ModuleCase& m) { return m.Name == name; });
    ASSERT_NE(c, all.end());
    ProgramCopy copy(c->Module, c->BuildTree);
    ChildProcess child({copy.Program(), "--clock=12:00:00.00"}, copy.Run());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_until(child.Started() + InFlight);
    ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
    std::this_thread::sleep_for(200ms);
    const std::string notice = "cannot record: " + c->Line;
    EXPECT_NE(WindowTitle(window).find(notice), std::string::npos) << WindowTitle(window);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(TypeKeys(window, {"Escape"}));
    ExpectCreditsAndSuccess(child.Wait(RunLimit), "juliascape: " + notice + "\n");
    EXPECT_EQ(ListDirectory(copy.Run()), std::vector<std::string>{"julia.8rw"});
  }
}

}  // namespace
