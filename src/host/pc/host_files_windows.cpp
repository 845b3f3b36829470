// The dump file on Windows, with the same interface and the same safety as
// the POSIX host's (host_files.cpp): the bytes go to a new temporary file
// beside the target, created so that it never opens an existing one; once
// written, flushed to the disk (FlushFileBuffers) and closed, it replaces
// the target in one step (MoveFileExW, written through). After a failure
// the temporary file is deleted and an earlier file of the target's name
// is as it was. Names are UTF-8 here and UTF-16 for Windows, so that a
// folder of any name works.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/pc/host_files.h"
#include "host/pc/windows_text.h"

namespace {

constexpr size_t BufferSize = 4096;

HANDLE File = INVALID_HANDLE_VALUE;
std::wstring TargetName;
std::wstring TempName;
bool TempExists = false;
unsigned char Buffer[BufferSize];
size_t Buffered;

std::wstring DirectoryOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring FileNameOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

uint16_t Fail(uint16_t error) {
  HostFileAbandon();
  return error;
}

uint16_t LastError() { return WindowsErrorNumber(GetLastError()); }

uint16_t Flush() {
  size_t done = 0;
  while (done < Buffered) {
    DWORD n = 0;
    if (!WriteFile(File, Buffer + done, static_cast<DWORD>(Buffered - done), &n, nullptr))
      return Fail(LastError());
    if (n == 0) return Fail(DosError::DiskFull);
    done += n;
  }
  Buffered = 0;
  return 0;
}

}  // namespace

uint16_t WindowsErrorNumber(unsigned long windows_error) {
  switch (windows_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return DosError::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return DosError::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_BUSY:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_FILENAME_EXCED_RANGE: return DosError::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case ERROR_NOT_ENOUGH_QUOTA: return DosError::DiskFull;
    case ERROR_WRITE_PROTECT: return DosError::WriteProtected;
    default: return DosError::DeviceFault;
  }
}

uint16_t HostFileCreate(const char* name) {
  HostFileAbandon();
  TargetName = WideText(name);
  // A name of our own beside the target; CREATE_NEW never opens a file (or
  // link) that is there already.
  const std::wstring stem = DirectoryOf(TargetName) + L"." + FileNameOf(TargetName) + L"." +
                            std::to_wstring(GetCurrentProcessId());
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    TempName = stem + L"." + std::to_wstring(attempt) + L".tmp";
    File = CreateFileW(TempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    error = File == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (File == INVALID_HANDLE_VALUE) return WindowsErrorNumber(error);
  TempExists = true;
  Buffered = 0;
  return 0;
}

uint16_t HostFileWriteByte(uint8_t value) {
  if (File == INVALID_HANDLE_VALUE) return DosError::AccessDenied;  // no file is open
  Buffer[Buffered++] = value;
  return Buffered == BufferSize ? Flush() : 0;
}

uint16_t HostFileClose() {
  if (File == INVALID_HANDLE_VALUE) return DosError::AccessDenied;
  if (const uint16_t error = Flush()) return error;
  if (!FlushFileBuffers(File)) return Fail(LastError());
  const HANDLE file = File;
  File = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) return Fail(LastError());
  // A read-only file is not replaced: Windows refuses to (access denied),
  // and so does the check here where the file system would let it (Wine).
  const DWORD attributes = GetFileAttributesW(TargetName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return Fail(DosError::AccessDenied);
  if (!MoveFileExW(TempName.c_str(), TargetName.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail(LastError());
  TempExists = false;
  return 0;
}

void HostFileAbandon() {
  if (File != INVALID_HANDLE_VALUE) {
    CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
  }
  if (TempExists) {
    DeleteFileW(TempName.c_str());
    TempExists = false;
  }
  Buffered = 0;
}
