// The scripted host, for tests and benchmarks.
//
// It stands in for the window: keys arrive at given retraces, the time of
// day is fixed, allocations, files and the processor check can be made to
// fail, and everything the program does to the machine is logged. A whole
// program run happens in a child process (RunScripted), so that every run
// starts, as a real one does, with all global state zero.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/pc/default_palette.h"
#include "platform.h"

struct ScriptedKey {
  uint32_t AtRetrace;  // queued when that many WaitRetrace calls have begun
  uint8_t Code;        // the character code, or the scan code when Extended
  bool Extended = false;
  bool Break = false;  // Ctrl-Break instead of a key
};

struct HostScript {
  std::vector<ScriptedKey> Keys;
  TimeOfDay Time{12, 34, 56, 78};
  bool NoCoprocessor = false;
  int FailAllocation = 0;         // 1..5: that allocation is refused
  uint16_t FailCreate = 0;        // error number FileCreate gives
  int FailWriteAtByte = -1;       // the write of that byte fails ...
  uint16_t FailWriteError = 101;  // ... with this error number
  uint16_t FailClose = 0;         // error number FileClose gives
  std::string WorkingDirectory;   // the run's current directory, if set
  unsigned RunAsUser = 0;         // when non-zero and run as root: the run's user id
  // As the window's --frames: the machine types Esc after this many frames
  // of the flight (frame_limit.h); 0: never.
  uint32_t EscAfterFrames = 0;
  // After this many retraces the host behaves like a closed window: Esc
  // for ever, so a faulty run cannot hang a test.
  uint32_t RetraceLimit = 100000;
  // The log keeps at most this many events (a long run would grow it).
  size_t EventLimit = 1000000;
  // Called as each retrace begins (with its number, from 1), inside the run.
  std::function<void(uint32_t)> OnRetrace;
  // Called as the run ends, inside it, with the exit code: in ExitProgram,
  // which every end of a run passes (a host finishes its recording there).
  std::function<void(int)> OnExit;
};

enum class HostEvent : uint8_t {
  Allocate,    // A = bytes
  Free,        // A = bytes
  SetMode13h,  // B = 1 when FontGlyphs was set by then
  SetTextMode,
  SetDac,   // A = index, B = red << 16 | green << 8 | blue
  Retrace,  // A = retrace number, from 1
  RefreshPoint,
  ReadKey,      // A = byte
  FileCreate,   // A = result
  FileClose,    // A = result
  ConsoleLine,  // A = line number in Console
};

struct LoggedEvent {
  HostEvent Kind;
  uint32_t A = 0;
  uint32_t B = 0;
};

struct HostLog {
  int ExitCode = -1;  // -1: the child did not exit through ExitProgram
  std::vector<LoggedEvent> Events;
  std::vector<std::string> Console;
  std::vector<std::string> ErrorConsole;
  uint32_t Retraces = 0;
  uint32_t FileBytesWritten = 0;
  DacPalette Palette{};  // as it was at the end
};

// Runs body (usually a RunProgram call) in a child process on this host and
// returns what it did. A body that returns counts as exit code 0.
HostLog RunScripted(const HostScript& script, const std::function<void()>& body);

// For tests that call engine procedures directly in this process: sets the
// script and clears the log. ExitProgram then throws ScriptedExit.
void ScriptedBegin(const HostScript& script);
const HostLog& ScriptedCurrentLog();
struct ScriptedExit {
  int Code;
};
