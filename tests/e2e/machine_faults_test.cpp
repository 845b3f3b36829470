// Every way the machine around a run can fail it, tried for real on the
// programs as a user or an administrator would: the X server killed, limits
// set by the shell that starts the program (ulimit -f, ulimit -n), its
// output closed or full, no display, and the signals that end a process
// arriving while a temporary file is being written. What must hold: the
// one line that says what happened, the exit code or signal, an earlier
// julia.8rw intact (or the complete new one), and no temporary file left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "test_support.h"

namespace {

const std::vector<uint8_t> EarlierFile(4321, 0x3C);

// What julia.8rw must be after the run.
enum class DumpFile {
  Earlier,       // the earlier file, untouched
  EarlierOrMap,  // the earlier file, or the whole new map: never a part of it
  Map,           // the whole new map
  None,          // mandelscape: no file at all
};

std::string SignalName(int signal_number) {
  const char* abbreviation = sigabbrev_np(signal_number);
  if (abbreviation != nullptr) return std::string("SIG") + abbreviation;
  return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
}

bool IsJuliascape(const std::string& program) { return program == JuliascapePath; }

// A fresh directory holding an earlier julia.8rw where the program writes one.
struct RunDirectory {
  TempDirectory Dir;
  explicit RunDirectory(const std::string& program) {
    if (IsJuliascape(program)) WriteFileBytes(Dir.File("julia.8rw"), EarlierFile);
  }
  const std::string& Path() const { return Dir.Path(); }

  // julia.8rw as expected, and nothing else in the directory.
  void Expect(DumpFile dump, const std::string& context) const {
    const std::vector<std::string> names = ListDirectory(Dir.Path());
    const std::vector<uint8_t> file = ReadFileBytes(Dir.File("julia.8rw"));
    if (dump == DumpFile::None) {
      EXPECT_EQ(names, std::vector<std::string>{}) << context;
      return;
    }
    EXPECT_EQ(names, std::vector<std::string>{"julia.8rw"}) << context;
    const bool earlier = file == EarlierFile, map = file == JuliaMap();
    switch (dump) {
      case DumpFile::Earlier: EXPECT_TRUE(earlier) << context; break;
      case DumpFile::EarlierOrMap: EXPECT_TRUE(earlier || map) << context; break;
      case DumpFile::Map: EXPECT_TRUE(map) << context; break;
      case DumpFile::None: break;
    }
  }
};

// The program started by a shell that first runs `setup` (a limit, a
// redirection), as a user's shell would: `sh -c 'setup; exec program'`.
std::vector<std::string> Shell(const std::string& setup, const std::string& program,
                               const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = {"sh", "-c", setup + "\nexec \"$@\"", "sh"};
  argv.insert(argv.end(), prefix.begin(), prefix.end());
  argv.push_back(program);
  return argv;
}

// A display that no server answers, nor can take while the test runs (a
// server that went away leaves its number to the next one to start: on a
// machine running two suites, another's X server). A free number is held
// by a lock file naming this process, as a server's own lock would: X
// servers and xvfb-run -a pass over it.
class UnansweredDisplay {
 public:
  UnansweredDisplay() {
    for (int n = 700; n < 1000 && name_.empty(); ++n) {
      const std::string number = std::to_string(n);
      if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0) continue;
      const std::string lock = "/tmp/.X" + number + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd < 0) continue;
      char pid[12];
      std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, pid, 11) == 11;
      close(fd);
      if (!written) {
        unlink(lock.c_str());
        continue;
      }
      lock_ = lock;
      name_ = ":" + number;
    }
  }
  ~UnansweredDisplay() {
    if (!lock_.empty()) unlink(lock_.c_str());
  }
  UnansweredDisplay(const UnansweredDisplay&) = delete;
  UnansweredDisplay& operator=(const UnansweredDisplay&) = delete;
  const std::string& Name() const { return name_; }  // empty if none was free

 private:
  std::string lock_, name_;
};

// ---- A lost X server -----------------------------------------------------

TEST(MachineFaults, LostDisplayEndsTheRunAtOnceWithOneLine) {
  SKIP_WITHOUT_DISPLAY();
  // Kills in the first 80 ms once left the program spinning for ever in
  // about half the runs: early while the window is made and the map drawn,
  // then on the wait screen and in flight. SIGTERM lets the server close its
  // connections, SIGKILL leaves that to the kernel.
  struct Case {
    std::chrono::milliseconds After;
    int Signal;
  };
  const Case cases[] = {{0ms, SIGKILL},          {20ms, SIGTERM},    {40ms, SIGKILL},
                        {80ms, SIGTERM},         {150ms, SIGKILL},   {300ms, SIGTERM},
                        {OnWaitScreen, SIGKILL}, {InFlight, SIGTERM}};
  for (const Case& c : cases) {
    const std::string context =
        "killed with " + SignalName(c.Signal) + " after " + std::to_string(c.After.count()) + " ms";
    PrivateXServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    RunDirectory dir(JuliascapePath);
    ChildProcess child({"env", "DISPLAY=" + server.Name(), JuliascapePath}, dir.Path());
    std::this_thread::sleep_for(c.After);
    const auto killed = SteadyClock::now();
    server.Kill(c.Signal);
    const ChildExit exit = child.Wait(RunLimit, killed);
    EXPECT_FALSE(exit.TimedOut) << context;
    EXPECT_EQ(exit.ExitCode, 1) << context;
    // Killed before the program has reached it, the display is one it
    // cannot open.
    const std::string lost = "juliascape: the display " + server.Name() + " went away\n";
    const std::string unopened =
        "juliascape: needs a window, but cannot open the display " + server.Name() + "\n";
    if (c.After >= OnWaitScreen)
      EXPECT_EQ(exit.Stderr, lost) << context;
    else
      EXPECT_TRUE(exit.Stderr == lost || exit.Stderr == unopened) << context << ": " << exit.Stderr;
    EXPECT_LT(exit.SecondsToExit, PromptEndSeconds) << context;
    EXPECT_EQ(exit.Stdout, "") << context;
    dir.Expect(DumpFile::EarlierOrMap, context);
  }
}

// ---- Limits, lost output, no display ------------------------------------

enum class UserDoes {
  Nothing,               // the run ends by itself
  Escape,                // Esc on the wait screen: the flight ends after a frame
  ScreenshotThenEscape,  // F12 in flight, then Esc
  EscapeAndStopReading,  // Esc, and the reader of its output goes away
};

struct OutcomeCase {
  const char* Name;
  const char* Program;
  const char* Setup;  // the shell's commands before it starts the program
  UserDoes Does;
  int ExitCode;  // or -1 when it ends by a signal
  int Signal;
  const char* Stderr;  // exactly, "{display}" standing for the display tried
  size_t CreditLines;
  DumpFile Dump;
};

std::string WithDisplay(std::string text, const std::string& display) {
  const std::string mark = "{display}";
  if (const auto at = text.find(mark); at != std::string::npos)
    text.replace(at, mark.size(), display);
  return text;
}

TEST(MachineFaults, LimitsLostOutputAndNoDisplayAreReportedInOneLine) {
  SKIP_WITHOUT_DISPLAY();
  // A display that does not answer.
  const UnansweredDisplay unanswered_display;
  const std::string gone = unanswered_display.Name();
  ASSERT_FALSE(gone.empty()) << "no display number was free to hold";
  const std::string not_answering = "DISPLAY=" + gone;
  const OutcomeCase cases[] = {
      // The file-size limit is the write's EFBIG (error 101), not SIGXFSZ.
      {"file-size limit, dump file", JuliascapePath, "ulimit -f 16", UserDoes::Nothing, 101, 0,
       "Runtime error 101 at 0004:0002.\n", 0, DumpFile::Earlier},
      {"file-size limit, screenshot", MandelscapePath, "ulimit -f 8",
       UserDoes::ScreenshotThenEscape, 0, 0,
       "mandelscape: cannot save mandelscape-0001.png: File too large\n", 7, DumpFile::None},
      // The credits lost: the run itself is as ever.
      {"standard output closed", JuliascapePath, "exec >&-", UserDoes::Escape, 1, 0,
       "juliascape: cannot write the credits: Bad file descriptor\n", 0, DumpFile::Map},
      {"standard output full", MandelscapePath, "exec >/dev/full", UserDoes::Escape, 1, 0,
       "mandelscape: cannot write the credits: No space left on device\n", 0, DumpFile::None},
      {"reader of standard output gone", MandelscapePath, ":", UserDoes::EscapeAndStopReading, -1,
       SIGPIPE, "", 0, DumpFile::None},
      // No window: one line naming the display tried, none of SDL's
      // warnings, nothing written.
      {"too many open files", JuliascapePath, "ulimit -n 4", UserDoes::Nothing, 1, 0,
       "juliascape: needs a window, but cannot open the display {display}: Too many open files\n",
       0, DumpFile::Earlier},
      {"no display set", JuliascapePath, "unset DISPLAY WAYLAND_DISPLAY", UserDoes::Nothing, 1, 0,
       "juliascape: needs a window, but no display is set (DISPLAY is empty)\n", 0,
       DumpFile::Earlier},
      {"display not answering", JuliascapePath, "unset WAYLAND_DISPLAY", UserDoes::Nothing, 1, 0,
       "juliascape: needs a window, but cannot open the display {display}\n", 0, DumpFile::Earlier},
  };
  for (const OutcomeCase& c : cases) {
    const std::string name = c.Name;
    const bool unanswered = name == "display not answering";
    const std::string display = unanswered ? gone : std::getenv("DISPLAY");
    RunDirectory dir(c.Program);
    std::vector<std::string> prefix;
    if (unanswered) prefix = {"env", not_answering};
    ChildProcess child(Shell(c.Setup, c.Program, prefix), dir.Path());
    if (c.Does != UserDoes::Nothing) {
      const std::vector<WindowId> windows = WaitForShownWindows(child.Pid(), WindowLimit);
      ASSERT_EQ(windows.size(), 1u) << name;
      if (c.Does == UserDoes::ScreenshotThenEscape) {
        std::this_thread::sleep_for(InFlight);
        ASSERT_TRUE(TypeKeys(windows[0], {"F12"})) << name;
        std::this_thread::sleep_for(300ms);
      }
      if (c.Does == UserDoes::EscapeAndStopReading) child.CloseStdout();
      ASSERT_TRUE(TypeKeys(windows[0], {"Escape"})) << name;
    }
    const ChildExit exit = child.Wait(RunLimit);
    EXPECT_FALSE(exit.TimedOut) << name;
    EXPECT_EQ(exit.ExitCode, c.ExitCode) << name << ": " << exit.Stderr;
    EXPECT_EQ(exit.Signal, c.Signal) << name;
    EXPECT_EQ(exit.Stderr, WithDisplay(c.Stderr, display)) << name;
    EXPECT_EQ(exit.StdoutLines.size(), c.CreditLines) << name;
    dir.Expect(c.Dump, name);
  }
}

// ---- Fatal signals while a temporary file is written ---------------------

// The program run under strace, which holds it for a few seconds as it
// enters one system call (the dump file's fsync, a screenshot's write):
// long enough to see its temporary file and to send it a signal there. The
// call is made when the hold ends, and the signal acts right after it.
std::vector<std::string> HeldIn(const std::string& call, const std::string& program) {
  return Shell("ulimit -c 0", program,
               {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                "inject=" + call + ":delay_enter=2000000"});
}

bool StraceWorks() {
  const ChildExit r = RunCommand({"strace", "-qq", "-o", "/dev/null", "true"}, RunLimit);
  return r.ExitCode == 0;
}

// The program strace runs, among strace's children (strace may start a
// short-lived one of its own first, to try what the kernel can do), or 0.
pid_t TracedProgram(pid_t strace, const std::string& program) {
  const std::string task = std::to_string(strace);
  std::ifstream children("/proc/" + task + "/task/" + task + "/children");
  for (pid_t child = 0; children >> child;) {
    std::error_code error;
    const auto exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
    if (!error && exe == std::filesystem::path(program)) return child;
  }
  return 0;
}

// The temporary file of the program, once it has made it (its name holds
// the program's process id).
std::optional<std::string> WaitForTemporaryFile(const std::string& directory, pid_t program) {
  const std::string id = std::to_string(program);
  const auto deadline = SteadyClock::now() + WindowLimit;
  while (SteadyClock::now() < deadline) {
    for (const std::string& name : ListDirectory(directory))
      if (name.ends_with(".tmp") && name.find(id) != std::string::npos) return name;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// The program strace runs, once it has started it.
pid_t WaitForTracedProgram(pid_t strace, const std::string& program) {
  const auto deadline = SteadyClock::now() + WindowLimit;
  pid_t pid = 0;
  while ((pid = TracedProgram(strace, program)) == 0 && SteadyClock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  return pid;
}

TEST(MachineFaults, FatalSignalsRemoveTheUnfinishedFileAndEndWithTheirStatus) {
  SKIP_WITHOUT_DISPLAY();
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (needs ptrace)";
  // Every signal whose default ends the process, SIGINT aside (the break,
  // tested with the signals) and SIGPIPE and SIGXFSZ, which make the write
  // fail instead.
  for (const int signal_number :
       {SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
        SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    const std::string context = SignalName(signal_number);
    RunDirectory dir(JuliascapePath);
    ChildProcess child(HeldIn("fsync", JuliascapePath), dir.Path());
    const pid_t program = WaitForTracedProgram(child.Pid(), JuliascapePath);
    ASSERT_NE(program, 0) << context;
    const std::optional<std::string> temporary = WaitForTemporaryFile(dir.Path(), program);
    ASSERT_TRUE(temporary) << context << ": no temporary file was seen";
    ASSERT_TRUE(temporary->starts_with(".julia.8rw.")) << *temporary;
    kill(program, signal_number);
    // strace ends as the program did, by the same signal.
    const ChildExit exit = child.Wait(RunLimit);
    EXPECT_EQ(exit.Signal, signal_number) << context << ", exit code " << exit.ExitCode;
    EXPECT_EQ(exit.Stderr, "") << context;
    EXPECT_EQ(exit.Stdout, "") << context;
    dir.Expect(DumpFile::Earlier, context);
  }

  // A screenshot's temporary file, while its bytes are written (the
  // flight writes nothing else with write(2): the display's connection
  // uses writev).
  RunDirectory dir(MandelscapePath);
  ChildProcess child(HeldIn("write", MandelscapePath), dir.Path());
  std::this_thread::sleep_for(InFlight);
  const pid_t program = WaitForTracedProgram(child.Pid(), MandelscapePath);
  ASSERT_NE(program, 0);
  const std::vector<WindowId> windows = WaitForShownWindows(program, WindowLimit);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(TypeKeys(windows[0], {"F12"}));
  const std::optional<std::string> temporary = WaitForTemporaryFile(dir.Path(), program);
  ASSERT_TRUE(temporary) << "no temporary screenshot was seen";
  ASSERT_TRUE(temporary->starts_with(".mandelscape-")) << *temporary;
  kill(program, SIGTERM);
  const ChildExit exit = child.Wait(RunLimit);
  EXPECT_EQ(exit.Signal, SIGTERM);
  dir.Expect(DumpFile::None, "a screenshot being saved");
}

}  // namespace
