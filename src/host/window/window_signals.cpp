// Break and signals: Ctrl-Break from the keyboard or as SIGINT, the
// signals that end the process, and the two whose default would end it
// where a failed call is wanted instead.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/pc/host_files.h"
#include "host/pc/key_buffer.h"
#include "host/pc/unfinished_files.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {
namespace {

volatile std::sig_atomic_t InterruptSignalled;  // set by the SIGINT handler only
bool CtrlBreakPressed;
// While a recording is under way a fatal signal is only noted here, and
// the main flow ends the program once the file is finished.
volatile std::sig_atomic_t HoldingFatalSignals;
volatile std::sig_atomic_t HeldSignal;

extern "C" void OnInterrupt(int) { InterruptSignalled = 1; }

// A signal whose default action ends the process (a request to terminate,
// the terminal gone, a timer or limit nobody here set) ends it at once
// with the status that signal gives, as it would without a handler; only
// an unfinished temporary file is removed first, so that none is left
// behind. The signal is held off while the handler runs, so raising it
// again here ends the process once the handler returns. During a recording
// the signal is noted instead: finishing the file is not async-signal-safe,
// so the main flow does it at its next display or keyboard call and then
// ends as the signal would have (EndIfSignalled).
extern "C" void OnFatalSignal(int signal_number) {
  if (HoldingFatalSignals) {
    if (HeldSignal == 0) HeldSignal = signal_number;
    return;
  }
  RemoveUnfinishedFiles();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Every signal whose default action is to end the process, but SIGINT (the
// break), the two ignored below, and those that report a fault of the
// program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP,
// SIGSYS), which are left to their default and to the tools that debug it.
constexpr int FatalSignals[] = {SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the flag is polled; no call need fail
  sigaction(SIGINT, &action, nullptr);

  action.sa_handler = OnFatalSignal;
  for (const int signal_number : FatalSignals) sigaction(signal_number, &action, nullptr);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    sigaction(signal_number, &action, nullptr);

  // A write past the file-size limit (ulimit -f) fails with EFBIG instead of
  // killing the process: the dump file reports error 101, and a screenshot
  // reports and the flight goes on. A write to a socket or pipe whose
  // reader has gone fails with EPIPE: the display's connection lost that
  // way is reported as the display lost, and only credits whose reader has
  // gone end the program as SIGPIPE would (EndAsBrokenPipe).
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
}

void EndAsBrokenPipe() {
  std::fflush(stderr);
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);  // not reached: SIGPIPE is never blocked here
}

void PressCtrlBreak() { CtrlBreakPressed = true; }

// Once one has been noted they stay held: the program ends by that one,
// and a second that comes while it finishes is not obeyed instead.
void HoldFatalSignals(bool holding) {
  if (!holding && HeldSignal != 0) return;
  HoldingFatalSignals = holding ? 1 : 0;
}

int HeldFatalSignal() { return HeldSignal; }

void EndIfSignalled() {
  const int signal_number = HeldSignal;
  if (signal_number == 0) return;
  FinishRecording();
  HostFileAbandon();
  RemoveUnfinishedFiles();
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // not reached: the signal is not blocked here
}

// Ctrl-Break, from the keyboard or as SIGINT, ends the program at the next
// display or keyboard call, as the DOS break check did.
void CheckBreak() {
  EndIfSignalled();
  if (!InterruptSignalled && !CtrlBreakPressed) return;
  KeyBufferClear();
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

}  // namespace window_host
