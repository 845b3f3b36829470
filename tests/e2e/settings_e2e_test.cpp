// The settings file as a user keeps it: the real programs read it from
// their own folder of the user's configuration at every start, the command
// line wins over it, a bad line is refused before any window or file, a
// printed one reads back, and a run's frames are the same without one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/program_driver.h"
#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "host/pc/default_palette.h"
#include "host/scripted/scripted_host.h"
#include "platform.h"
#include "test_support.h"

namespace {

// A user's home and configuration, which no other run shares.
struct User {
  TempDirectory Home, Config;

  std::string SettingsOf(const std::string& program) const {
    return Config.Path() + "/" + program + "/settings.conf";
  }
  void Keep(const std::string& program, const std::string& text) const {
    std::filesystem::create_directories(Config.Path() + "/" + program);
    std::ofstream(SettingsOf(program), std::ios::binary) << text;
  }
  // The program's command line, run as this user.
  std::vector<std::string> Command(const char* program, std::vector<std::string> args) const {
    std::vector<std::string> argv{"env", "XDG_CONFIG_HOME=" + Config.Path(), "HOME=" + Home.Path(),
                                  program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

std::string NameOf(const char* program) {
  return program == JuliascapePath ? "juliascape" : "mandelscape";
}

// fullscreen = yes in the file: the window asks to be fullscreen from the
// start (with no window manager, as under Xvfb, that request is what there
// is to see). --no-fullscreen on the command line wins over it while the
// file's window size still holds; with --no-settings neither counts.
TEST(SettingsFile, FullscreenFromTheFileAndTheCommandLineOverIt) {
  SKIP_WITHOUT_DISPLAY();
  User user;
  user.Keep("juliascape", "# mine\nfullscreen = yes\nwindow = 800x600\n");
  struct Case {
    std::vector<std::string> Args;
    bool Fullscreen;
    WindowSize Size;  // when not fullscreen
  };
  const Case cases[] = {
      {{}, true, {}},
      {{"--no-fullscreen"}, false, {800, 600}},
      {{"--no-settings"}, false, {960, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "" : c.Args[0]);
    TempDirectory dir;
    FullscreenRequests requests;
    ChildProcess child(user.Command(JuliascapePath, c.Args), dir.Path());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(requests.Asked(window), c.Fullscreen);
    if (!c.Fullscreen) {
      EXPECT_EQ(SizeOfWindow(window), c.Size);
    }
    EXPECT_TRUE(TypeKeys(window, {"Escape"}));
    EXPECT_EQ(child.Wait(RunLimit).ExitCode, 0);
  }
}

// Refused with one line that names the file, the line and the fault, and
// exit code 2, before any window opens and before julia.8rw is written;
// each program reads its own file and no other's.
TEST(SettingsFile, ABadLineIsRefusedBeforeAnyWindowOrFile) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* Program;
    std::string Text;
    std::vector<std::string> Args;
    std::string Fault;  // after "PROGRAM: FILE"
  };
  const Case cases[] = {
      {JuliascapePath,
       "scaling = bogus\n",
       {},
       ":1: scaling: invalid value 'bogus': expected sharp, integer or nearest"},
      {MandelscapePath,
       "scaling = bogus\n",
       {"--scaling=nearest"},  // the file is read all the same
       ":1: scaling: invalid value 'bogus': expected sharp, integer or nearest"},
      {JuliascapePath,
       "# for showings\nfullscreen = yes\nframes = 1000\n",
       {},
       ":3: frames: an option of one run, not a setting: give it on the command line"},
      {MandelscapePath,
       "[window]\nscaling = integer\n",
       {},
       ":1: the settings have no sections, "
       "not '[window]'"},
      {JuliascapePath,
       "window = 1280x960\ndirectory = ~/Videos\n",
       {"--frames=1"},
       ":2: directory: invalid value '~/Videos': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fault);
    User user;
    user.Keep(NameOf(c.Program), c.Text);
    TempDirectory dir;
    WindowCreations windows;
    ChildProcess child(user.Command(c.Program, c.Args), dir.Path());
    const ChildExit r = child.Wait(RunLimit);
    const std::string name = NameOf(c.Program);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stderr,
              name + ": " + user.SettingsOf(name) + c.Fault + "\nTry '" + name + " --help'.\n");
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(windows.Count(), 0) << "a window was made";
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{});
    // The other program's settings are its own: none here.
    const char* other = c.Program == JuliascapePath ? MandelscapePath : JuliascapePath;
    ChildProcess printing(user.Command(other, {"--print-settings"}), dir.Path());
    const ChildExit printed = printing.Wait(RunLimit);
    EXPECT_EQ(printed.ExitCode, 0) << printed.Stderr;
    EXPECT_NE(printed.Stdout.find("\nscaling = sharp\n"), std::string::npos) << printed.Stdout;
  }
  // A file named on the command line must be there.
  User user;
  TempDirectory dir;
  ChildProcess child(user.Command(JuliascapePath, {"--settings=" + dir.File("mine.conf")}),
                     dir.Path());
  const ChildExit r = child.Wait(RunLimit);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Stderr, "juliascape: " + dir.File("mine.conf") +
                          ": No such file or directory\nTry 'juliascape --help'.\n");
}

// juliascape --print-settings > ~/.config/juliascape/settings.conf starts
// a file: the settings in force, the file's and then the command line's,
// which the next start reads back to the same.
TEST(SettingsFile, PrintedSettingsStartAFileThatReadsBack) {
  User user;
  user.Keep("juliascape", "scaling = integer\npresent = vsync\n");
  TempDirectory dir;
  ChildProcess first(user.Command(JuliascapePath, {"--capture=mkv", "--present=retrace",
                                                   "--frames=9", "--print-settings"}),
                     dir.Path());
  const ChildExit printed = first.Wait(RunLimit);
  ASSERT_EQ(printed.ExitCode, 0) << printed.Stderr;
  EXPECT_EQ(printed.Stderr, "");
  for (const char* line : {"\nfullscreen = no\n", "\nwindow = 960x720\n", "\nscaling = integer\n",
                           "\npresent = retrace\n", "\ncapture = mkv\n", "\ndirectory =\n"})
    EXPECT_NE(printed.Stdout.find(line), std::string::npos) << line << printed.Stdout;
  EXPECT_EQ(printed.Stdout.find("frames"), std::string::npos);
  user.Keep("juliascape", printed.Stdout);
  ChildProcess again(user.Command(JuliascapePath, {"--print-settings"}), dir.Path());
  const ChildExit reread = again.Wait(RunLimit);
  EXPECT_EQ(reread.ExitCode, 0);
  EXPECT_EQ(reread.Stdout, printed.Stdout);
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{});
  // A file cut short is no success.
  const ChildExit full = RunCommand(
      {"sh", "-c", "exec \"$@\" >/dev/full", "sh", JuliascapePath, "--print-settings"}, RunLimit);
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_EQ(full.Stderr, "juliascape: cannot write the settings: No space left on device\n");
}

// As another user (HOME kept, as some switches of user keep it): a file
// they may not read is refused, one behind a folder they may not enter is
// none. Root reads everything, so the program runs as nobody.
TEST(SettingsFile, AFileTheUserMayNotReadIsRefusedAndOneTheyCannotSeeIsNone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as nobody";
  User user;
  TempDirectory reach;  // the program's copy, where nobody may run it
  const std::string program = reach.File("juliascape");
  std::filesystem::copy_file(JuliascapePath, program);
  for (const std::string& path : {reach.Path(), program, user.Config.Path()})
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  user.Keep("juliascape", "scaling = integer\n");
  const std::string folder = user.Config.Path() + "/juliascape";
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups"};
  struct Case {
    mode_t Folder, File;
    int ExitCode;
    std::string Stderr;
  };
  const Case cases[] = {
      {0755, 0644, 0, ""},  // nobody reads it
      {0755, 0600, 2,
       "juliascape: " + user.SettingsOf("juliascape") +
           ": Permission denied\nTry 'juliascape --help'.\n"},
      {0700, 0644, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder);
    ASSERT_EQ(chmod(folder.c_str(), c.Folder), 0);
    ASSERT_EQ(chmod(user.SettingsOf("juliascape").c_str(), c.File), 0);
    std::vector<std::string> argv = as_nobody;
    for (const std::string& word : user.Command(program.c_str(), {"--print-settings"}))
      argv.push_back(word);
    ChildProcess child(argv, reach.Path());
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Stderr, c.Stderr);
    if (c.ExitCode == 0) {
      const bool read = c.Folder == 0755;
      EXPECT_NE(r.Stdout.find(read ? "\nscaling = integer\n" : "\nscaling = sharp\n"),
                std::string::npos)
          << r.Stdout;
    }
  }
}

// The 8-bit RGB frames of a headless run recorded losslessly.
std::vector<uint8_t> RecordedFrames(const User& user, const std::string& directory) {
  const std::string record = directory + "/run.mkv";
  ChildProcess child(user.Command(JuliascapePath, {"--headless", "--clock=12:00:00", "--frames=30",
                                                   "--record=" + record}),
                     directory);
  ExpectCreditsAndSuccess(child.Wait(RunLimit));
  const std::string raw = directory + "/run.rgb";
  const ChildExit decode = RunCommand(
      {"ffmpeg", "-v", "error", "-i", record, "-f", "rawvideo", "-pix_fmt", "rgb24", raw},
      std::chrono::milliseconds(60000));
  EXPECT_EQ(decode.ExitCode, 0) << decode.Stderr;
  std::vector<uint8_t> frames = ReadFileBytes(raw);
  std::filesystem::remove(record);
  std::filesystem::remove(raw);
  return frames;
}

// With no settings file a run is what the engine makes, refresh for
// refresh; a file that changes every setting of the machine moves its
// files and changes none of its frames.
TEST(SettingsFile, ARunsFramesAreTheEnginesWithNoFileAndWithOne) {
  // The scripted run goes in a process of its own: its refreshes come
  // back in a file.
  TempDirectory here;
  const std::string expected = here.File("expected.rgb");
  HostScript script;
  script.Time = {12, 0, 0, 0};
  script.EscAfterFrames = 30;
  script.WorkingDirectory = here.Path();
  script.OnRetrace = [expected](uint32_t retrace) {
    std::FILE* out = std::fopen(expected.c_str(), retrace == 1 ? "wb" : "ab");
    for (size_t i = 0; i < ScreenPixels; ++i) {  // the picture, not the rest of the 64 KB
      const DacLevels& c = ScriptedCurrentLog().Palette[VgaScreen[i]];
      const uint8_t rgb[3] = {DacLevelTo8Bit(c.Red), DacLevelTo8Bit(c.Green),
                              DacLevelTo8Bit(c.Blue)};
      std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
  };
  ASSERT_EQ(RunJuliascape(script).ExitCode, 0);
  const std::vector<uint8_t> refreshes = ReadFileBytes(expected);
  ASSERT_FALSE(refreshes.empty());

  const User none;
  TempDirectory plain;
  EXPECT_TRUE(RecordedFrames(none, plain.Path()) == refreshes) << "a frame differs";
  EXPECT_EQ(ListDirectory(plain.Path()), std::vector<std::string>{"julia.8rw"});

  const User keeper;
  TempDirectory run, files;
  keeper.Keep("juliascape",
              "fullscreen = yes\nwindow = 1280x960\nscaling = integer\naspect = square\n"
              "present = vsync\nscreenshot = raw\ncapture = mkv\ndirectory = " +
                  files.Path() + "\n");
  EXPECT_TRUE(RecordedFrames(keeper, run.Path()) == refreshes) << "a frame differs";
  EXPECT_EQ(ListDirectory(run.Path()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(files.Path()), std::vector<std::string>{"julia.8rw"});
}

}  // namespace
