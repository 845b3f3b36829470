#include "test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#endif

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"

std::string MakeTempDirectory() {
#ifdef _WIN32
  // Windows has no mkdtemp: a new name is tried until one can be created.
  const auto base = std::filesystem::temp_directory_path();
  for (unsigned n = 0;; ++n) {
    const auto path =
        base / ("scape-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
    if (std::filesystem::create_directory(path)) return path.string();
  }
#else
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/scape-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
#endif
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

#ifndef _WIN32  // a run in a child process is POSIX only
HostLog RunJuliascape(const HostScript& script) {
  return RunScripted(script, [] { RunProgram(GenerateJuliaMap); });
}

HostLog RunMandelscape(const HostScript& script) {
  return RunScripted(script, [] { RunProgram(GenerateMandelbrotMap); });
}
#endif

std::vector<LoggedEvent> EventsOf(const HostLog& log, HostEvent kind) {
  std::vector<LoggedEvent> events;
  for (const auto& e : log.Events)
    if (e.Kind == kind) events.push_back(e);
  return events;
}

#include <unistd.h>

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path) {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) throw std::runtime_error("getcwd failed");
  previous_ = buffer;
  if (chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed: " + path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  if (chdir(previous_.c_str()) != 0) std::abort();
}

#ifdef __linux__
#include <sys/mount.h>

ScopedSmallFileSystem::ScopedSmallFileSystem(size_t bytes, bool read_only)
    : path_(MakeTempDirectory()) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ =
      mount("tmpfs", path_.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) == 0;
}

bool ScopedSmallFileSystem::MakeReadOnly() {
  return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

ScopedSmallFileSystem::~ScopedSmallFileSystem() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  rmdir(path_.c_str());
}
#endif
