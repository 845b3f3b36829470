// The scripted host: the platform functions over a script and a log.
#include "host/scripted/scripted_host.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/pc/frame_limit.h"
#include "host/pc/host_files.h"
#include "host/pc/key_buffer.h"

namespace {

// Stands in for the machine: input and faults come from Script, what the program does is noted in
// Log, and time is the count of retraces. ScriptedBegin resets this shared state and must run
// before the platform functions are used. WaitRetrace moves time on and queues the keys then due,
// which KeyAvailable and ReadKeyByte hand to the program. A run ends in ExitProgram, which throws
// ScriptedExit in-process; in a child made by RunScripted it sends the log through a pipe instead,
// and the parent rebuilds it.
HostScript Script;
HostLog Log;
size_t NextKey;  // the first scripted key not yet queued
// Set when a scripted break comes due; the next CheckBreak acts on it.
bool BreakPending;
int Allocations;
#ifndef _WIN32
int ChildPipe = -1;  // where a child run sends its log; -1 in-process
#endif
FrameLimit FlightFrames;

// Events past EventLimit are dropped, while counters such as Log.Retraces go on.
void Record(HostEvent kind, uint32_t a = 0, uint32_t b = 0) {
  if (Log.Events.size() < Script.EventLimit) Log.Events.push_back({kind, a, b});
}

// Reaching the limit does not itself stop the run: it makes KeyAvailable answer true, so that the
// program goes on to read a key.
bool Closed() { return Log.Retraces >= Script.RetraceLimit; }

// Queues the scripted keys that are due by the given retrace.
void QueueKeysDue(uint32_t retrace) {
  // Stops at the first key not yet due, so the script must list its keys by rising AtRetrace: a
  // key for 3 placed after one for 5 waits until 5.
  while (NextKey < Script.Keys.size() && Script.Keys[NextKey].AtRetrace <= retrace) {
    const ScriptedKey& key = Script.Keys[NextKey++];
    if (key.Break)
      BreakPending = true;
    else if (key.Extended)
      KeyBufferPushExtended(key.Code);
    else
      KeyBufferPushCharacter(key.Code);
  }
}

void CheckBreak() {
  if (!BreakPending) return;
  KeyBufferClear();
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

// ---- The log's way from a child run back to the test --------------------

#ifndef _WIN32  // a run in a child process is POSIX only (fork)
void Put(std::string& out, const void* data, size_t size) {
  if (size > 0)
    out.append(static_cast<const char*>(data), size);  // an empty vector's data may be null
}
// Copies the value's raw bytes, so T must be trivially copyable. Both ends are the same program
// after a fork, so layout and byte order agree.
template <typename T>
void Put(std::string& out, const T& value) {
  Put(out, &value, sizeof value);
}
void PutString(std::string& out, const std::string& s) {
  Put(out, static_cast<uint32_t>(s.size()));
  Put(out, s.data(), s.size());
}

// The order of the fields is the whole format: Deserialise must read exactly the same sequence.
// Each list and string is preceded by its 32-bit count.
std::string Serialise(const HostLog& log) {
  std::string out;
  Put(out, log.ExitCode);
  Put(out, log.Retraces);
  Put(out, log.FileBytesWritten);
  Put(out, log.Palette);
  Put(out, static_cast<uint32_t>(log.Events.size()));
  Put(out, log.Events.data(), log.Events.size() * sizeof(LoggedEvent));
  for (const auto* lines : {&log.Console, &log.ErrorConsole}) {
    Put(out, static_cast<uint32_t>(lines->size()));
    for (const auto& line : *lines) PutString(out, line);
  }
  return out;
}

struct Reader {
  const std::string& In;
  size_t At = 0;
  void Get(void* data, size_t size) {
    // A child that stopped in the middle of sending ends up here rather than in a read past the
    // end.
    if (At + size > In.size()) throw std::runtime_error("scripted log cut short");
    if (size > 0) std::memcpy(data, In.data() + At, size);
    At += size;
  }
  template <typename T>
  T Get() {
    T value;
    Get(&value, sizeof value);
    return value;
  }
  std::string GetString() {
    std::string s(Get<uint32_t>(), '\0');
    Get(s.data(), s.size());
    return s;
  }
};

HostLog Deserialise(const std::string& in) {
  Reader r{in};
  HostLog log;
  log.ExitCode = r.Get<int>();
  log.Retraces = r.Get<uint32_t>();
  log.FileBytesWritten = r.Get<uint32_t>();
  log.Palette = r.Get<DacPalette>();
  log.Events.resize(r.Get<uint32_t>());
  r.Get(log.Events.data(), log.Events.size() * sizeof(LoggedEvent));
  for (auto* lines : {&log.Console, &log.ErrorConsole}) {
    lines->resize(r.Get<uint32_t>());
    for (auto& line : *lines) line = r.GetString();
  }
  return log;
}

// A pipe may take only part of the data at a time, hence the loop.
void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}
#endif

}  // namespace

// ---- Test control --------------------------------------------------------

void ScriptedBegin(const HostScript& script) {
  Script = script;
  Log = HostLog{};
  NextKey = 0;
  BreakPending = false;
  Allocations = 0;
  FlightFrames = {script.EscAfterFrames};
  KeyBufferClear();
  // After the clearing above, which would otherwise throw away the keys due at retrace 0.
  QueueKeysDue(0);
}

const HostLog& ScriptedCurrentLog() { return Log; }

#ifndef _WIN32
// Runs body in a forked child, so that a crash or changed global state stays out of the test's
// process.
HostLog RunScripted(const HostScript& script, const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(fds[0]);
    ChildPipe = fds[1];
    // Exits 120 and 121 happen before any log is sent, so the parent reports them as -1120 and
    // -1121.
    if (!script.WorkingDirectory.empty() && chdir(script.WorkingDirectory.c_str()) != 0) _exit(120);
    // The group is changed first: once the user is no longer root, setgid would be refused.
    if (script.RunAsUser != 0 && geteuid() == 0 &&
        (setgid(script.RunAsUser) != 0 || setuid(script.RunAsUser) != 0))
      _exit(121);
    ScriptedBegin(script);
    body();
    ExitProgram(0);
  }
  // While the parent held its own copy of the write end, read would never report the end of the
  // data.
  close(fds[1]);
  std::string data;
  char chunk[65536];
  // Read to the end before waitpid: a log larger than the pipe's buffer would otherwise leave the
  // child stuck in write and the parent waiting for it.
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (data.empty()) {
    HostLog crashed;
    // No log came, so the code is negative: exit status 3 gives -1003, death by signal 11 gives
    // -11.
    crashed.ExitCode = WIFEXITED(status) ? -1000 - WEXITSTATUS(status) : -WTERMSIG(status);
    return crashed;
  }
  HostLog log = Deserialise(data);
  // The child's real end must match the code it logged; -2 marks a disagreement.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != log.ExitCode % 256) log.ExitCode = -2;
  return log;
}
#endif

// ---- The platform functions ----------------------------------------------

// The script is the scripted machine's setup; the tests call RunProgram
// directly, with no command line.
void SetUpMachine(int, char*[]) {}

void PlatformStartup() {}

void SetMode13h() {
  std::memset(VgaScreen, 0, sizeof VgaScreen);
  Log.Palette = DefaultVgaPalette();
  // B tells whether the font had been fetched before the mode was set.
  Record(HostEvent::SetMode13h, 0, FontGlyphs != nullptr);
}

void SetTextMode() { Record(HostEvent::SetTextMode); }

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  Log.Palette[index] = {red, green, blue};
  // Packed as 0xRRGGBB: red 63, green 0, blue 1 is logged as 0x3F0001.
  Record(HostEvent::SetDac, index, uint32_t{red} << 16 | uint32_t{green} << 8 | blue);
}

void WaitRetrace() {
  CheckBreak();
  ++Log.Retraces;
  Record(HostEvent::Retrace, Log.Retraces);
  if (Script.OnRetrace) Script.OnRetrace(Log.Retraces);
  QueueKeysDue(Log.Retraces);
  // Checked again so that a break due at this very retrace ends the run here, not at the next
  // platform call.
  CheckBreak();
}

void RefreshPoint() {
  CheckBreak();
  Record(HostEvent::RefreshPoint);
}

bool KeyAvailable() {
  CheckBreak();
  CountFlightFrame(FlightFrames);
  return Closed() || KeyBufferAvailable();
}

uint8_t ReadKeyByte() {
  CheckBreak();
  // Nothing waiting: time passes until the next scripted key; with none
  // left the run ends as if the window had been closed.
  if (!KeyBufferAvailable() && NextKey < Script.Keys.size()) {
    // Only the keys are brought forward, Log.Retraces stays: at retrace 10 with the next key at
    // 50, the keys for 50 are queued and the count is still 10.
    QueueKeysDue(Script.Keys[NextKey].AtRetrace);
    CheckBreak();
  }
  const uint8_t byte = KeyBufferAvailable() ? KeyBufferTake() : KeyByte::Escape;
  Record(HostEvent::ReadKey, byte);
  return byte;
}

uint16_t FileCreate(const char* name) {
  const uint16_t result = Script.FailCreate ? Script.FailCreate : HostFileCreate(name);
  Log.FileBytesWritten = 0;
  Record(HostEvent::FileCreate, result);
  return result;
}

uint16_t FileWriteByte(uint8_t value) {
  // Counts from 0 within the current file: with 3, three bytes are written and the fourth fails.
  if (static_cast<int>(Log.FileBytesWritten) == Script.FailWriteAtByte) {
    HostFileAbandon();
    return Script.FailWriteError;
  }
  const uint16_t result = HostFileWriteByte(value);
  if (result == 0) ++Log.FileBytesWritten;
  return result;
}

uint16_t FileClose() {
  uint16_t result;
  if (Script.FailClose) {
    HostFileAbandon();
    result = Script.FailClose;
  } else {
    result = HostFileClose();
  }
  Record(HostEvent::FileClose, result);
  return result;
}

void ConsoleWriteLine(const char* text) {
  Log.Console.emplace_back(text);
  // The event holds the line's index in Log.Console, which places the text among the other events.
  Record(HostEvent::ConsoleLine, static_cast<uint32_t>(Log.Console.size() - 1));
}

void ConsoleWriteErrorLine(const char* text) { Log.ErrorConsole.emplace_back(text); }

// Does not return, as callers such as CheckBreak rely on. OnExit runs before the log is sent, so
// what it adds to the log still reaches the parent.
void ExitProgram(uint8_t code) {
  HostFileAbandon();
  if (Script.OnExit) Script.OnExit(code);
  Log.ExitCode = code;
#ifndef _WIN32  // a run in a child process is POSIX only (fork)
  if (ChildPipe >= 0) {
    WriteAll(ChildPipe, Serialise(Log));
    close(ChildPipe);
    // Skips the exit handlers and static destructors the child inherited from the test program.
    _exit(code);
  }
#endif
  throw ScriptedExit{code};
}

void* HeapAllocate(size_t bytes) {
  Record(HostEvent::Allocate, static_cast<uint32_t>(bytes));
  // Counts from 1, so 2 fails the second allocation and 0 fails none. The failed request is logged
  // as well.
  if (++Allocations == Script.FailAllocation) return nullptr;
  return std::malloc(bytes);
}

void HeapFree(void* block, size_t bytes) {
  Record(HostEvent::Free, static_cast<uint32_t>(bytes));
  std::free(block);
}

TimeOfDay GetTimeOfDay() { return Script.Time; }

bool CoprocessorPresent() { return !Script.NoCoprocessor; }
