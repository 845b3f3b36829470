// The programs as the Debian packages install them, unpacked by the test
// package.make: each runs in a window and ends with Esc, each records with
// the recorder package's module, and started as the menu starts it,
// juliascape keeps its file in the user's folder. Installed without the
// recorder's package, they fly as before, and a recording is refused with
// a line that names the package to install.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Where package.make unpacked the packages: their /usr is root/usr; the
// programs' package alone is in alone/usr.
const std::string PackageRoot = PACKAGE_ROOT;
const std::string AloneRoot = PACKAGE_ALONE_ROOT;

#define SKIP_WITHOUT_PACKAGE()                                                           \
  if (!fs::exists(PackageRoot + "/usr/games/juliascape") ||                              \
      !fs::exists(AloneRoot + "/usr/games/juliascape"))                                  \
  GTEST_SKIP() << "no packages were unpacked in " << PackageRoot << " and " << AloneRoot \
               << " (see the test package.make)"

// Starts argv in directory, waits for its window, lets the flight begin
// and types Esc.
ChildExit FlyAndEsc(const std::vector<std::string>& argv, const std::string& directory) {
  ChildProcess child(argv, directory);
  const std::vector<WindowId> windows = WaitForShownWindows(child.Pid(), WindowLimit);
  EXPECT_EQ(windows.size(), 1u) << "shown windows of " << argv.back();
  if (!windows.empty()) {
    std::this_thread::sleep_until(child.Started() + InFlight);
    EXPECT_TRUE(TypeKeys(windows[0], {"Escape"}));
  }
  return child.Wait(RunLimit);
}

void ExpectEndedWithCredits(const ChildExit& r) {
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stderr, "");
  EXPECT_EQ(r.StdoutLines.size(), 7u) << r.Stdout;
}

TEST(InstalledProgram, JuliascapeFliesAndLeavesItsHeightmap) {
  SKIP_WITHOUT_DISPLAY();
  SKIP_WITHOUT_PACKAGE();
  TempDirectory dir;
  ExpectEndedWithCredits(FlyAndEsc({PackageRoot + "/usr/games/juliascape"}, dir.Path()));
  EXPECT_TRUE(ReadFileBytes(dir.File("julia.8rw")) == JuliaMap());
}

TEST(InstalledProgram, MandelscapeFliesAndLeavesNoFile) {
  SKIP_WITHOUT_DISPLAY();
  SKIP_WITHOUT_PACKAGE();
  TempDirectory dir;
  ExpectEndedWithCredits(FlyAndEsc({PackageRoot + "/usr/games/mandelscape"}, dir.Path()));
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{});
}

// Each program records through the module the package installs for it: a
// headless run, read back as a player reads it, holds the wait screen's 127
// refreshes and the 50 of flight.
TEST(InstalledProgram, EachProgramRecordsThroughTheInstalledModule) {
  SKIP_WITHOUT_PACKAGE();
  for (const char* program : {"juliascape", "mandelscape"}) {
    SCOPED_TRACE(program);
    TempDirectory dir;
    ChildProcess child(
        {PackageRoot + "/usr/games/" + program, "--headless", "--frames=50", "--record=r.mkv"},
        dir.Path());
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stderr, "");
    const ChildExit probe = RunCommand(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "default=noprint_wrappers=1", dir.File("r.mkv")},
        std::chrono::milliseconds(60000));
    EXPECT_EQ(probe.Stdout, "nb_read_frames=177\n") << probe.Stderr;
  }
}

// The one line a program installed without the recorder's package gives,
// whichever way the recording is asked for.
const std::string NotInstalled =
    "scape-video-encoding.so is not installed: install the package scape-recorder";

// --record is a bad option then, as a file that cannot be made is: the one
// line, exit code 2, nothing written; a flight without it is as it was.
TEST(WithoutTheRecorder, ARecordingIsRefusedNamingThePackage) {
  SKIP_WITHOUT_PACKAGE();
  ASSERT_FALSE(fs::exists(AloneRoot + "/usr/lib")) << "the programs' package holds a library";
  for (const std::string program : {"juliascape", "mandelscape"}) {
    SCOPED_TRACE(program);
    for (const char* file : {"x.mkv", "x.mp4"}) {
      TempDirectory dir;
      ChildProcess child({AloneRoot + "/usr/games/" + program, "--headless", "--frames=50",
                          std::string("--record=") + file},
                         dir.Path());
      const ChildExit r = child.Wait(RunLimit);
      EXPECT_EQ(r.ExitCode, 2);
      EXPECT_EQ(r.Stderr,
                program + ": " + file + ": " + NotInstalled + "\nTry '" + program + " --help'.\n");
      EXPECT_EQ(r.Stdout, "");
      EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{});
    }
  }
}

TEST(WithoutTheRecorder, JuliascapeFliesAndLeavesItsHeightmap) {
  SKIP_WITHOUT_DISPLAY();
  SKIP_WITHOUT_PACKAGE();
  TempDirectory dir;
  ExpectEndedWithCredits(FlyAndEsc({AloneRoot + "/usr/games/juliascape"}, dir.Path()));
  EXPECT_TRUE(ReadFileBytes(dir.File("julia.8rw")) == JuliaMap());
}

// Shift+F12 shows the line in the title and on standard error, and the
// flight goes on to its Esc; nothing but julia.8rw is written.
TEST(WithoutTheRecorder, ShiftF12TellsWhichPackageAndTheFlightGoesOn) {
  SKIP_WITHOUT_DISPLAY();
  SKIP_WITHOUT_PACKAGE();
  TempDirectory dir;
  ChildProcess child({AloneRoot + "/usr/games/juliascape"}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
  const std::string notice = "cannot record: " + NotInstalled;
  // The notice is shown once the key has been read: wait for it, up to
  // the window limit, rather than for a time a busy machine may overrun.
  const auto since = SteadyClock::now();
  while (WindowTitle(window).find(notice) == std::string::npos &&
         SteadyClock::now() - since < WindowLimit)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(WindowTitle(window).find(notice), std::string::npos) << WindowTitle(window);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
  ExpectCreditsAndSuccess(child.Wait(RunLimit), "juliascape: " + notice + "\n");
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"julia.8rw"});
}

// The menu entry's command, run as the desktop runs it for a user with no
// folders of their own set: the program runs in ~/.local/share/juliascape,
// made for it, and writes julia.8rw there and nowhere else.
TEST(InstalledProgram, TheMenuEntryKeepsTheFilesInTheUsersFolder) {
  SKIP_WITHOUT_DISPLAY();
  SKIP_WITHOUT_PACKAGE();
  const std::string entry =
      PackageRoot + "/usr/share/applications/org.example.quindravolette.juliascape.desktop";
  std::ifstream in(entry);
  std::string line, command;
  while (std::getline(in, line))
    if (line.starts_with("Exec=")) command = line.substr(5);
  ASSERT_TRUE(command.starts_with("/usr/")) << entry << ": " << command;
  const auto space = command.find(' ');
  ASSERT_NE(space, std::string::npos) << command;
  const std::string launcher = PackageRoot + command.substr(0, space);
  const std::string program = command.substr(space + 1);
  ASSERT_EQ(program, "juliascape");

  TempDirectory home;
  std::vector<std::string> argv = {"env",
                                   "-u",
                                   "XDG_DATA_HOME",
                                   "-u",
                                   "XDG_CONFIG_HOME",
                                   "-u",
                                   "XDG_PICTURES_DIR",
                                   "HOME=" + home.Path(),
                                   launcher,
                                   program};
  ExpectEndedWithCredits(FlyAndEsc(argv, home.Path()));
  EXPECT_EQ(ListDirectory(home.Path()), std::vector<std::string>{".local"});
  EXPECT_EQ(ListDirectory(home.Path() + "/.local/share/juliascape"),
            std::vector<std::string>{"julia.8rw"});
  EXPECT_TRUE(ReadFileBytes(home.Path() + "/.local/share/juliascape/julia.8rw") == JuliaMap());
}

}  // namespace
