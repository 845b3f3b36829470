// Recordings from the window: --record=FILE from the start of the run, and
// Shift+F12 to start and stop one into the first free juliascape-NNNN.mkv.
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
// threads compress and write. A fatal signal during a recording is only
// noted (window_signals.cpp) and ends the program here, once the file is
// finished.
#include <memory>
#include <string>

#include "host/recorder/video_recorder.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {
namespace {

// In the window one thread compresses plenty at 70 frames a second, and it
// saves the hand-overs between threads; without one, every core is used.
RecorderSettings Threads() { return RecorderSettings{State().Headless ? 0 : 1}; }

std::unique_ptr<VideoRecorder> Recorder;

void Tell(const std::string& notice) {
  ShowTitleNotice(notice);
  ConsoleWriteErrorLine((ProgramName() + ": " + notice).c_str());
}

// Finishes the recording under way, if any, and tells whether it went well.
void EndRecording(bool tell_done) {
  if (!Recorder) return;
  HoldFatalSignals(false);
  const bool finished = Recorder->Finish();
  if (!finished)
    Tell(Recorder->Failure());
  else if (tell_done)
    Tell("recorded " + FilePath(Recorder->Name()) + " (" + std::to_string(Recorder->Frames()) +
         " frames)");
  Recorder.reset();
}

}  // namespace

std::string StartRecording(const std::string& name) {
  std::string failure;
  Recorder = VideoRecorder::Start(name, Threads(), failure);
  if (Recorder) HoldFatalSignals(true);
  return failure;
}

void ToggleRecording() {
  if (Recorder) {
    EndRecording(true);
    return;
  }
  std::string failure;
  Recorder = VideoRecorder::StartNumbered(ProgramName(), VideoFormat::Lossless, Threads(), failure);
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
  HoldFatalSignals(false);
}

void FinishRecording() { EndRecording(false); }

}  // namespace window_host
