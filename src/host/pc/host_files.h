// The dump file, shared by the host backends: host_files.cpp on POSIX,
// host_files_windows.cpp on Windows.
//
// The file is written safely: the bytes go to a new temporary file beside the
// target, which replaces the target only after it has been written, flushed
// to the disk and closed without error. After a failure the temporary file is
// removed and an earlier file of the target's name is left as it was.
#pragma once

#include <cstdint>

uint16_t HostFileCreate(const char* name);
uint16_t HostFileWriteByte(uint8_t value);
uint16_t HostFileClose();

// Removes the temporary file of a write still under way, if there is one;
// safe to call at any time (the hosts call it when the program is ended).
// A signal handler removes it with RemoveUnfinishedFiles (unfinished_files.h).
void HostFileAbandon();

// The error number reported for a host error code (errno).
uint16_t DosErrorNumber(int host_error);
// The same for a Windows error code (GetLastError), on Windows.
uint16_t WindowsErrorNumber(unsigned long windows_error);

// Error numbers the program reports.
namespace DosError {
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t DiskFull = 101;        // a write stored fewer bytes
constexpr uint16_t WriteProtected = 150;  // 150 + device fault code 0
constexpr uint16_t DeviceFault = 160;     // 150 + device fault code 10
}  // namespace DosError
