#include "test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "fractal/mandelbrot_map.h"

std::string MakeTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/scape-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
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

HostLog RunJuliascape(const HostScript& script) {
  return RunScripted(script, [] { RunProgram(GenerateJuliaMap); });
}

HostLog RunMandelscape(const HostScript& script) {
  return RunScripted(script, [] { RunProgram(GenerateMandelbrotMap); });
}

std::vector<LoggedEvent> EventsOf(const HostLog& log, HostEvent kind) {
  std::vector<LoggedEvent> events;
  for (const auto& e : log.Events)
    if (e.Kind == kind) events.push_back(e);
  return events;
}

#include <sys/mount.h>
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
