#include "host/recorder/recorder_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/elf/shared_object_check.h"
#include "host/recorder/video_encoding.h"

namespace {

// Set by the build (src/host/recorder/CMakeLists.txt): the module's file name,
// and the way from the installed programs' folder to the installed module's
// (computed when the tree is configured, for its install prefix).
constexpr const char* ModuleName = SCAPE_VIDEO_MODULE_NAME;
constexpr const char* InstalledWay = SCAPE_VIDEO_MODULE_FROM_PROGRAMS;
// The package that installs it, which a program installed without it names.
constexpr const char* ModulePackage = SCAPE_VIDEO_MODULE_PACKAGE;

std::mutex Loading;
const VideoEncodingTable* Loaded = nullptr;  // once loaded, for the process's life

// The folder of the program's own file, or "" (failure says why).
std::string ProgramFolder(std::string& failure) {
  std::vector<char> path(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) {
      failure = std::string("cannot find the program's own file (/proc/self/exe): ") +
                std::strerror(errno);
      return {};
    }
    if (static_cast<size_t>(n) < path.size()) {
      // A program replaced while it runs reads "/dir/name (deleted)": its
      // folder is still the one its module was installed beside.
      const std::string file(path.data(), static_cast<size_t>(n));
      return file.substr(0, file.rfind('/'));
    }
    path.resize(path.size() * 2);
  }
}

// dlerror's text, led by the module's file name: dlerror starts it with the
// path the module was loaded by (its descriptor's), which becomes the name,
// or, when a library the module needs is missing, with that library's name
// only ("libavcodec.so.59: cannot open shared object file: ...").
std::string LoadError(const std::string& path) {
  const char* error = dlerror();
  const std::string text = error != nullptr ? error : "cannot be loaded";
  if (text.rfind(path, 0) == 0) return ModuleName + text.substr(path.size());
  return std::string(ModuleName) + ": " + text;
}

// An open file, closed when it goes.
struct OpenFile {
  int Fd = -1;
  ~OpenFile() {
    if (Fd >= 0) close(Fd);
  }
};

const VideoEncodingTable* Load(std::string& failure) {
  const std::string folder = ProgramFolder(failure);
  if (folder.empty()) return nullptr;
  // Beside the program in the build tree; where it is installed otherwise
  // (also the path a missing module's line speaks of).
  const std::string beside = folder + "/" + ModuleName;
  const std::string installed = folder + "/" + InstalledWay + "/" + ModuleName;
  OpenFile file{open(beside.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.Fd < 0 && errno == ENOENT) file.Fd = open(installed.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.Fd < 0) {
    const int error = errno;
    failure = std::string(ModuleName) + ": cannot open shared object file: " + std::strerror(error);
    // No module at either place: a program outside its build tree (whose
    // CMakeCache.txt is beside the programs) was installed without it, and
    // the package to install is what helps; in the build tree the line
    // says what is missing.
    if (error == ENOENT && access((folder + "/CMakeCache.txt").c_str(), F_OK) != 0)
      failure = std::string(ModuleName) + " is not installed: install the package " + ModulePackage;
    return nullptr;
  }
  // A module cut short would be a SIGBUS once the loader touches a page
  // past its end: its headers are checked first. The loader is then given
  // this same open file, by its descriptor's name, so that what is loaded
  // is what was checked even if the name is given to another file
  // meanwhile (a package upgraded under a running program: the old file
  // is still whole, and is the one loaded). Nothing of the module may
  // look for its libraries by $ORIGIN, which would be /proc/self/fd; it
  // has no search path of its own.
  if (const std::string fault = SharedObjectFault(file.Fd); !fault.empty()) {
    failure = std::string(ModuleName) + ": " + fault;
    return nullptr;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(file.Fd);
  // Every symbol bound now, so that a missing one fails here, as the
  // recording starts, not in the middle of it; nothing of the module or of
  // FFmpeg's libraries is made visible to the program or to later loads.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    failure = LoadError(path);
    return nullptr;
  }
  const auto entry = reinterpret_cast<VideoEncodingEntry>(dlsym(module, VideoEncodingEntryName));
  const VideoEncodingTable* table = entry != nullptr ? entry() : nullptr;
  if (table == nullptr) {
    failure = std::string(ModuleName) + ": not the recorder's module (no table from " +
              VideoEncodingEntryName + ")";
    dlclose(module);
    return nullptr;
  }
  if (table->Version != VideoEncodingVersion || table->Size != sizeof(VideoEncodingTable)) {
    failure = std::string(ModuleName) +
              ": from another version of the program (its table is version " +
              std::to_string(table->Version) + ", " + std::to_string(table->Size) +
              " bytes; this program's is version " + std::to_string(VideoEncodingVersion) + ", " +
              std::to_string(sizeof(VideoEncodingTable)) + " bytes)";
    dlclose(module);
    return nullptr;
  }
  return table;
}

}  // namespace

const VideoEncodingTable* LoadVideoEncoding(std::string& failure) {
  std::lock_guard<std::mutex> hold(Loading);
  if (Loaded == nullptr) Loaded = Load(failure);
  return Loaded;
}
