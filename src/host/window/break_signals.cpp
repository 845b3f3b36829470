// Break and signals: Ctrl-Break from the keyboard or as SIGINT, and the
// requests to terminate.
#include <csignal>

#include "host/common/host_files.h"
#include "host/common/key_buffer.h"
#include "host/window/window_host.h"
#include "vga/platform.h"

namespace window_host {
namespace {

volatile std::sig_atomic_t InterruptSignalled;  // set by the SIGINT handler only
bool CtrlBreakPressed;

extern "C" void OnInterrupt(int) { InterruptSignalled = 1; }

// A request to terminate (SIGTERM, or SIGHUP when the terminal goes) ends
// the program at once with the status that signal gives, as it would
// without a handler; only an unfinished dump file is removed first, so that
// no temporary file is left behind.
extern "C" void OnTerminate(int signal_number) {
  HostFileAbandonOnSignal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the flag is polled; no call need fail
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnTerminate;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void PressCtrlBreak() { CtrlBreakPressed = true; }

// Ctrl-Break, from the keyboard or as SIGINT, ends the program at the next
// display or keyboard call, as the DOS break check did.
void CheckBreak() {
  if (!InterruptSignalled && !CtrlBreakPressed) return;
  KeyBufferClear();
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

}  // namespace window_host
