// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/scripted/scripted_host.h"
#include "test_buffers.h"

// A fresh empty directory under the system's temporary directory.
std::string MakeTempDirectory();
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Names in the directory, "." and ".." excepted.
std::vector<std::string> ListDirectory(const std::string& path);

// The retrace at which the flight's first frame begins: 64 fade-in and 63
// fade-out steps come first.
constexpr uint32_t FirstFlightRetrace = 64 + 63 + 1;

// A scripted run of the whole juliascape or mandelscape program.
HostLog RunJuliascape(const HostScript& script);
HostLog RunMandelscape(const HostScript& script);

// The events of one kind, in order.
std::vector<LoggedEvent> EventsOf(const HostLog& log, HostEvent kind);

// Makes a directory the current one for a scope.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

// A small tmpfs mounted over a fresh directory for a scope, where the
// machine allows mounting (as root); Mounted() tells whether it worked.
class ScopedSmallFileSystem {
 public:
  explicit ScopedSmallFileSystem(size_t bytes, bool read_only = false);
  ~ScopedSmallFileSystem();
  ScopedSmallFileSystem(const ScopedSmallFileSystem&) = delete;
  ScopedSmallFileSystem& operator=(const ScopedSmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }
  // Remounts it read-only.
  bool MakeReadOnly();

 private:
  std::string path_;
  bool mounted_ = false;
};

// The user id that an unprivileged run uses when the tests run as root.
constexpr unsigned NobodyId = 65534;
