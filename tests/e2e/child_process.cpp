#include "e2e/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
  std::string message = what;
  message.append(": ").append(std::strerror(error));
  throw std::runtime_error(message);
}

struct Pipe {
  UniqueFd Read, Write;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2", errno);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The file actions and attributes of a spawn, released when it goes.
struct SpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));  // an unfinished last line
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& directory) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  Pipe out = MakePipe();
  Pipe err = MakePipe();

  SpawnSetup setup;
  // The child's ends become its stdout and stderr; dup2 clears their
  // close-on-exec flag. It gets no other descriptor, whatever the test
  // runner left open to the tests, as from a user's shell (a test that
  // limits the descriptors counts on it).
  posix_spawn_file_actions_addopen(&setup.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.Actions, out.Write.Get(), 1);
  posix_spawn_file_actions_adddup2(&setup.Actions, err.Write.Get(), 2);
  posix_spawn_file_actions_addclosefrom_np(&setup.Actions, 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&setup.Actions, directory.c_str());

  // Whatever the test runner blocks or ignores, the program gets SIGINT
  // and SIGPIPE as a shell would give them to it.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.Attributes, &none);
  posix_spawnattr_setsigdefault(&setup.Attributes, &defaults);
  posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  started_ = SteadyClock::now();
  const int error =
      posix_spawnp(&pid_, args[0], &setup.Actions, &setup.Attributes, args.data(), environ);
  if (error != 0) Fail("cannot start " + argv[0], error);

  stdout_ = std::move(out.Read);
  stderr_ = std::move(err.Read);
  // Our copies of the write ends go now, so that the pipes end with the child.
}

ChildProcess::~ChildProcess() {
  if (!reaped_) KillAndReap();
}

void ChildProcess::KillAndReap() {
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  exited_ = SteadyClock::now();
}

bool ChildProcess::TryReap() {
  if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
    exited_ = SteadyClock::now();
  }
  return reaped_;
}

void ChildProcess::Pump(SteadyClock::time_point deadline) {
  pollfd fds[2];
  UniqueFd* owners[2];
  nfds_t count = 0;
  for (UniqueFd* fd : {&stdout_, &stderr_}) {
    if (!fd->Open()) continue;
    fds[count] = {fd->Get(), POLLIN, 0};
    owners[count++] = fd;
  }
  if (count == 0) return;

  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  const int timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
  if (poll(fds, count, timeout) <= 0) return;  // nothing yet, or EINTR: the caller comes back

  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      (owners[i] == &stdout_ ? out_ : err_).append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      owners[i]->Reset();  // the end of that output
    }
  }
}

bool ChildProcess::WaitForStdoutLine(std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (out_.find('\n') == std::string::npos) {
    if (!stdout_.Open() || SteadyClock::now() >= deadline) return false;
    Pump(deadline);
  }
  return true;
}

bool ChildProcess::WaitForStderrLines(size_t lines, std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (static_cast<size_t>(std::count(err_.begin(), err_.end(), '\n')) < lines) {
    if (!stderr_.Open() || SteadyClock::now() >= deadline) return false;
    Pump(deadline);
  }
  return true;
}

bool ChildProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (err_.find(text) == std::string::npos) {
    if (!stderr_.Open() || SteadyClock::now() >= deadline) return false;
    Pump(deadline);
  }
  return true;
}

ChildExit ChildProcess::Wait(std::chrono::milliseconds timeout, SteadyClock::time_point since) {
  const auto deadline = SteadyClock::now() + timeout;
  ChildExit result;
  while (!TryReap()) {
    if (SteadyClock::now() >= deadline) {
      KillAndReap();
      result.TimedOut = true;
      break;
    }
    if (stdout_.Open() || stderr_.Open()) {
      Pump(std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(10)));
    } else {
      // Both outputs have ended, so the exit is a moment away; short naps
      // keep the measured time of the exit within a millisecond or so.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // What it wrote just before the end may still be in the pipes; they end
  // now, unless something it started holds them open, which is not waited for.
  const auto drained = SteadyClock::now() + std::chrono::seconds(1);
  while ((stdout_.Open() || stderr_.Open()) && SteadyClock::now() < drained) Pump(drained);

  if (WIFEXITED(status_)) result.ExitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.Signal = WTERMSIG(status_);
  result.Stdout = out_;
  result.StdoutLines = SplitLines(out_);
  result.Stderr = err_;
  result.SecondsToExit = std::chrono::duration<double>(exited_ - since).count();
  return result;
}

ChildExit RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  ChildProcess child(argv);
  return child.Wait(timeout);
}
