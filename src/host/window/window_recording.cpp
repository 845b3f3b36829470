// Recordings from the window: --record=FILE from the start of the run, and
// Shift+F12 to start and stop one into the first free juliascape-NNNN.mp4
// (.mkv with --capture=mkv). While --record's file is being recorded,
// Shift+F12 starts nothing: the file the user asked for holds the whole
// run. A --record that does not (it stopped by itself: a full disk, a
// failed write) makes the run's exit status 1; a Shift+F12 recording's
// end never changes it.
//
// A frame is added at each of the engine's retraces (WaitRetrace), with the
// picture and the palette as that refresh ends. The refreshes that pass
// while the engine computes without waiting (the heightmap's drawing, some
// 50-100 ms, shown at RefreshPoint) depend on how fast this machine is, so
// they are not added: the recording is then the same whatever the machine,
// in the window or without one, and the picture they led to is in every
// frame that follows.
//
// Everything here runs on the program's one thread; the recorder's own
// threads compress and write, below the flight's priority in the window,
// and the retrace never waits for them: a machine that cannot encode as
// fast as the flight goes leaves frames behind, which the end of the run
// then finishes, showing how far it is. A fatal signal during a recording,
// and during its finishing, is only noted (window_signals.cpp) and ends the
// program here, once the file is finished.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/recorder/video_recorder.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {
namespace {

// Every core compresses; in the window the refreshes never wait for them.
// The .mp4 shows the window's look: the monitor's with --monitor=crt (its
// border as --border says), else the sharp picture; at --record-size.
RecorderSettings Settings() {
  RecorderSettings settings{0, !State().Headless};
  settings.MonitorLook = State().Settings.Monitor == MonitorLook::Crt;
  settings.MonitorBorder = ShowsBorder(State().Settings);
  settings.Width = State().RecordWidth;
  settings.Height = State().RecordHeight;
  return settings;
}

// While the recorder is behind at the end, how far it is, told this often.
constexpr int ProgressMilliseconds = 250;

std::unique_ptr<VideoRecorder> Recorder;
bool RecordingTheRun = false;   // Recorder is --record's
bool RunRecordStopped = false;  // --record's file stopped before the run's end

void Tell(const std::string& notice) {
  ShowTitleNotice(notice);
  ConsoleWriteErrorLine((ProgramName() + ": " + notice).c_str());
}

// "finishing NAME: 1234 of 4321 frames", in the title and on standard
// error: a line that is rewritten on a terminal, one line a second
// otherwise (a log).
void TellProgress(bool last) {
  static bool terminal = isatty(STDERR_FILENO) == 1;
  static int64_t told_at = -1;
  const int64_t handed = Recorder->Frames(), written = Recorder->FramesWritten();
  std::string line = "finishing " + FilePath(Recorder->Name()) + ": " + std::to_string(written) +
                     " of " + std::to_string(handed) + " frames";
  if (const int signal_number = HeldFatalSignal(); signal_number != 0)
    line += " (signal " + std::to_string(signal_number) + ": the program ends once it is done)";
  ShowTitleNotice(line);
  const int64_t now = SteadyNow() / 1'000'000;
  if (terminal) {
    std::fprintf(stderr, "\r%s: %s\033[K%s", ProgramName().c_str(), line.c_str(), last ? "\n" : "");
    std::fflush(stderr);
  } else if (last || told_at < 0 || now - told_at >= 1000) {
    ConsoleWriteErrorLine((ProgramName() + ": " + line).c_str());
    told_at = now;
  }
}

// Finishes the recording under way, if any, and tells whether it went well.
// Fatal signals stay held until the file is finished.
void EndRecording(bool tell_done) {
  if (!Recorder) return;
  bool told = false;
  while (!Recorder->FinishWithin(ProgressMilliseconds)) {
    TellProgress(false);
    told = true;
  }
  if (told) TellProgress(true);
  const bool finished = Recorder->Finish();
  HoldFatalSignals(false);
  if (!finished) {
    Tell(Recorder->Failure());
    RunRecordStopped = RunRecordStopped || RecordingTheRun;
  } else if (tell_done) {
    Tell("recorded " + FilePath(Recorder->Name()) + " (" + std::to_string(Recorder->Frames()) +
         " frames)");
  }
  Recorder.reset();
  RecordingTheRun = false;
}

}  // namespace

std::string StartRecording(const std::string& name, const std::string& path) {
  std::string failure;
  Recorder = VideoRecorder::Start(name, Settings(), failure, path);
  RecordingTheRun = Recorder != nullptr;
  if (Recorder) HoldFatalSignals(true);
  return failure;
}

void ToggleRecording() {
  if (RecordingTheRun) {
    Tell("already recording " + Recorder->Name() + " (--record)");
    return;
  }
  if (Recorder) {
    EndRecording(true);
    return;
  }
  std::string failure;
  Recorder = VideoRecorder::StartNumbered(ProgramName(), State().Capture, Settings(), failure);
  if (!Recorder) {
    Tell("cannot record: " + failure);
    return;
  }
  HoldFatalSignals(true);
  Tell("recording " + FilePath(Recorder->Name()));
}

void RecordRefresh() {
  if (!Recorder || Recorder->AddFrame(VgaScreen, State().Palette)) return;
  // Stopped by itself (a full disk): the file is finished, the flight goes on.
  Recorder->Finish();
  Tell(Recorder->Failure());
  Recorder.reset();
  RunRecordStopped = RunRecordStopped || RecordingTheRun;
  RecordingTheRun = false;
  HoldFatalSignals(false);
}

void FinishRecording() { EndRecording(false); }

bool RecordingProgress(int64_t& handed, int64_t& written) {
  if (!Recorder) return false;
  handed = Recorder->Frames();
  written = Recorder->FramesWritten();
  return true;
}

bool RunRecordIncomplete() { return RunRecordStopped; }

}  // namespace window_host
