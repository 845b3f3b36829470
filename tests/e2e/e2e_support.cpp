#include "e2e/e2e_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "test_support.h"

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

PrivateXServer::PrivateXServer(const std::string& screen)
    : server_({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen}) {
  if (server_.WaitForStdoutLine(WindowLimit)) {
    const std::string& out = server_.StdoutSoFar();
    name_ = out.substr(0, out.find('\n'));
    name_.insert(name_.begin(), ':');
  }
}

void PrivateXServer::Kill(int signal_number) {
  kill(server_.Pid(), signal_number);
  server_.Wait(RunLimit);
}

ScopedDisplay::ScopedDisplay(const std::string& name) {
  if (const char* earlier = std::getenv("DISPLAY")) {
    earlier_ = earlier;
    had_ = true;
  }
  setenv("DISPLAY", name.c_str(), 1);
}

ScopedDisplay::~ScopedDisplay() {
  if (had_)
    setenv("DISPLAY", earlier_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

TempDirectory::TempDirectory() : path_(MakeTempDirectory()) {}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

const std::vector<uint8_t>& JuliaMap() {
  static const std::vector<uint8_t> map = [] {
    TempDirectory dir;  // it writes julia.8rw, which is not wanted here
    UseTestBuffers();
    ScriptedBegin({});
    ScopedWorkingDirectory in(dir.Path());
    GenerateJuliaMap();
    return std::vector<uint8_t>(HeightMap, HeightMap + MapBytes);
  }();
  return map;
}

// From a headless run that ends with Esc at the first frame of the flight.
const std::string& EngineCredits() {
  static const std::string credits = [] {
    TempDirectory dir;
    HostScript script;
    script.Keys = {{FirstFlightRetrace, 27}};
    script.WorkingDirectory = dir.Path();
    std::string text;
    for (const std::string& line : RunJuliascape(script).Console) text.append(line).append("\n");
    return text;
  }();
  return credits;
}

void ExpectCreditsAndSuccess(const ChildExit& r, const std::string& errors) {
  ExpectCreditsAndExit(r, 0, errors);
}

void ExpectCreditsAndExit(const ChildExit& r, int exit_code, const std::string& errors) {
  EXPECT_FALSE(r.TimedOut) << "still running after " << RunLimit.count() << " s";
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.ExitCode, exit_code);
  EXPECT_EQ(r.Stderr, errors);
  ASSERT_EQ(r.StdoutLines.size(), 7u) << r.Stdout;
  EXPECT_EQ(r.StdoutLines[3], "");
  EXPECT_EQ(r.StdoutLines[5], "");
  EXPECT_EQ(r.Stdout, EngineCredits());
}

WindowId ShownWindow(const ChildProcess& child) {
  const std::vector<WindowId> windows = WaitForShownWindows(child.Pid(), WindowLimit);
  EXPECT_EQ(windows.size(), 1u) << "shown windows of process " << child.Pid();
  return windows.empty() ? 0 : windows[0];
}

// The program is held still from the moment its first line comes until the
// windows have been looked at; otherwise one that closed its window just
// after the credits would be gone by the time xdotool looks.
ChildExit EndOfRun(ChildProcess& child, SteadyClock::time_point since) {
  const SteadyClock::time_point limit = SteadyClock::now() + RunLimit;
  if (child.WaitForStdoutLine(RunLimit)) {
    kill(child.Pid(), SIGSTOP);
    const std::vector<WindowId> windows = WindowsOfProcess(child.Pid());
    kill(child.Pid(), SIGCONT);
    EXPECT_EQ(windows, std::vector<WindowId>{})
        << "the window is still there when the first credit line comes";
  }
  return child.Wait(std::chrono::ceil<std::chrono::milliseconds>(limit - SteadyClock::now()),
                    since);
}

std::string WithoutFrameStats(const std::string& text) {
  std::istringstream lines(text);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("frame stats: ", 0) != 0) kept += line + "\n";
  return kept;
}

std::vector<FrameStats> ParseFrameStats(const std::string& text) {
  std::vector<FrameStats> stats;
  size_t at = 0;
  while ((at = text.find("frame stats: clock ", at)) != std::string::npos) {
    FrameStats s{};
    if (std::sscanf(text.c_str() + at, "frame stats: clock %lf s, %lld retraces", &s.Clock,
                    &s.Retraces) == 2)
      stats.push_back(s);
    ++at;
  }
  return stats;
}

std::string Differences(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& expected,
                        int width) {
  if (seen.size() != expected.size())
    return std::to_string(seen.size()) + " pixels for " + std::to_string(expected.size());
  size_t count = 0, first = 0, last = 0;
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] != expected[i]) {
      if (count++ == 0) first = i;
      last = i;
    }
  if (count == 0) return "";
  std::ostringstream text;
  const size_t w = static_cast<size_t>(width);
  text << count << " pixels differ, from " << first % w << "," << first / w << " to " << last % w
       << "," << last / w;
  return text.str();
}

std::vector<std::string> FrameHashes(const std::string& path) {
  constexpr auto limit = std::chrono::milliseconds(60000);
  const ChildExit r = RunCommand(
      {"ffmpeg", "-v", "error", "-i", path, "-pix_fmt", "rgb24", "-f", "framemd5", "-"}, limit);
  EXPECT_EQ(r.ExitCode, 0) << path << ": " << r.Stderr;
  EXPECT_EQ(r.Stderr, "") << path;
  std::vector<std::string> hashes;
  for (const std::string& line : r.StdoutLines) {
    if (line.empty() || line[0] == '#') continue;
    hashes.push_back(line.substr(line.rfind(',') + 2));
  }
  return hashes;
}
