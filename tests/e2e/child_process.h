// A program started by a test: its output through pipes, its end with a
// time limit. Used for the programs under test and for xdotool alike.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

using SteadyClock = std::chrono::steady_clock;

struct ChildExit {
  bool TimedOut = false;  // it was still running at the limit and was killed
  int ExitCode = -1;      // -1 unless it exited by itself
  int Signal = 0;         // the signal that ended it, or 0
  std::string Stdout;
  std::vector<std::string> StdoutLines;  // Stdout split at '\n'
  std::string Stderr;
  double SecondsToExit = 0;  // from the moment given to Wait until the exit
};

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }
  void Reset();

 private:
  int fd_ = -1;
};

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH unless it has a slash) in the given
  // directory, or in this one when it is empty. Standard input is
  // /dev/null. Throws std::runtime_error when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& directory = "");
  // A child still running is killed and reaped: a failed test leaves no
  // program behind.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  SteadyClock::time_point Started() const { return started_; }

  // Collects output until a whole line has come on standard output.
  // False when the time runs out or the output ends first.
  bool WaitForStdoutLine(std::chrono::milliseconds timeout);
  // What has come on standard output so far.
  const std::string& StdoutSoFar() const { return out_; }
  // Collects output until standard error has at least `lines` whole lines.
  // False when the time runs out or the output ends first.
  bool WaitForStderrLines(size_t lines, std::chrono::milliseconds timeout);
  const std::string& StderrSoFar() const { return err_; }
  // Collects output until the text has come on standard error; false when
  // the time runs out or the output ends first. Wait still gives it all.
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout);
  // Closes the reading end of its standard output, as a reader that goes
  // away does: its next write there fails (EPIPE).
  void CloseStdout() { stdout_.Reset(); }

  // Collects all the output and waits for the end; a child still running
  // after the timeout is killed (SIGKILL). SecondsToExit counts from since.
  ChildExit Wait(std::chrono::milliseconds timeout, SteadyClock::time_point since);
  ChildExit Wait(std::chrono::milliseconds timeout) { return Wait(timeout, started_); }

 private:
  // Reads whatever the pipes have, waiting for it until the deadline at
  // the latest. Closes a pipe at its end.
  void Pump(SteadyClock::time_point deadline);
  bool TryReap();
  void KillAndReap();

  pid_t pid_ = -1;
  SteadyClock::time_point started_;
  UniqueFd stdout_;
  UniqueFd stderr_;
  std::string out_;
  std::string err_;
  bool reaped_ = false;
  int status_ = 0;
  SteadyClock::time_point exited_;
};

// Runs a command to its end, killed after the timeout.
ChildExit RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);
