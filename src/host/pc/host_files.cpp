#include "host/pc/host_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "host/pc/unfinished_files.h"

namespace {

constexpr size_t BufferSize = 4096;

int Fd = -1;
std::string TargetName;
std::string TempName;
int TempSlot = -1;  // while the temporary file exists (unfinished_files.h)
unsigned char Buffer[BufferSize];
size_t Buffered;

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Ends a failed write: the temporary file goes, the target stays untouched.
uint16_t Fail(uint16_t error) {
  HostFileAbandon();
  return error;
}

uint16_t Flush() {
  size_t done = 0;
  while (done < Buffered) {
    const ssize_t n = write(Fd, Buffer + done, Buffered - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(DosErrorNumber(errno));
    }
    if (n == 0) return Fail(DosError::DiskFull);
    done += static_cast<size_t>(n);
  }
  Buffered = 0;
  return 0;
}

}  // namespace

uint16_t DosErrorNumber(int host_error) {
  switch (host_error) {
    case ENOENT:
    case ENOTDIR: return DosError::PathNotFound;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ELOOP:
    case ENAMETOOLONG: return DosError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosError::DiskFull;
    case EROFS: return DosError::WriteProtected;
    default: return DosError::DeviceFault;
  }
}

uint16_t HostFileCreate(const char* name) {
  HostFileAbandon();
  TargetName = name;
  // A name of our own beside the target, created exclusively so that no
  // other file (or link) is ever opened in its place; the mode lets the
  // user's umask decide the permissions, as for any new file.
  const std::string stem = DirectoryOf(TargetName) + "." +
                           TargetName.substr(TargetName.rfind('/') + 1) + "." +
                           std::to_string(getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempName = stem + "." + std::to_string(attempt) + ".tmp";
    Fd = CreateUnfinishedFile(TempName.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW, TempSlot);
    if (Fd >= 0 || errno != EEXIST) break;
  }
  if (Fd < 0) return DosErrorNumber(errno);
  Buffered = 0;
  return 0;
}

uint16_t HostFileWriteByte(uint8_t value) {
  if (Fd < 0) return DosError::AccessDenied;  // no file is open
  Buffer[Buffered++] = value;
  return Buffered == BufferSize ? Flush() : 0;
}

uint16_t HostFileClose() {
  if (Fd < 0) return DosError::AccessDenied;
  if (const uint16_t error = Flush()) return error;
  if (fsync(Fd) != 0) return Fail(DosErrorNumber(errno));
  const int fd = Fd;
  Fd = -1;
  if (close(fd) != 0) return Fail(DosErrorNumber(errno));
  if (rename(TempName.c_str(), TargetName.c_str()) != 0) return Fail(DosErrorNumber(errno));
  MarkFinished(TempSlot);
  // Make the new directory entry durable too; a failure here loses nothing.
  const int dir = open(DirectoryOf(TargetName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

void HostFileAbandon() {
  if (Fd >= 0) {
    close(Fd);
    Fd = -1;
  }
  if (TempSlot >= 0) {
    unlink(TempName.c_str());
    MarkFinished(TempSlot);
  }
  Buffered = 0;
}
