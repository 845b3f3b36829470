// The window's title: the program's name, "(paused)" while the machine is
// paused, and for about two seconds a notice such as "saved
// juliascape-0001.png", so that the user sees what F12 did. The notice
// shows over the picture for the same time (screen_notice.h), where a
// fullscreen window, which shows no title, has it too.
#include <string>

#include "host/picture/screen_notice.h"
#include "host/window/window_host.h"

namespace window_host {
namespace {

std::string Notice;       // in the title
TimedNotice OverPicture;  // over the picture: the notice, or "paused"
bool PausedNow;

void ShowTitle() {
  std::string title = ProgramName();
  if (PausedNow) title += " (paused)";
  if (!Notice.empty()) title += ": " + Notice;
  SetWindowTitle(title);
}

// Over the picture first, so that a title that shows a notice is never
// ahead of the picture.
void ShowOverPicture(const std::string& text) {
  OverPicture.Show(text, SteadyNow());
  ShowNoticeNow();
}

}  // namespace

void ShowTitleNotice(const std::string& notice) {
  Notice = notice;
  ShowOverPicture(notice);
  ShowTitle();
}

void ShowPausedTitle(bool paused) {
  PausedNow = paused;
  if (paused) {
    Notice.clear();
    ShowOverPicture("paused");
  } else if (Notice.empty()) {
    OverPicture.Clear();  // "paused" goes with the pause
  }
  ShowTitle();
}

void UpdateTitle() {
  if (!OverPicture.Expire(SteadyNow())) return;
  State().RepaintWanted = true;  // the picture under it is drawn again
  if (Notice.empty()) return;
  Notice.clear();
  ShowTitle();
}

const std::string& ShownNotice() { return OverPicture.Text(); }

}  // namespace window_host
