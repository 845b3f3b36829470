// The window's title: the program's name, "(paused)" while the machine is
// paused, and for about two seconds a notice such as "saved
// juliascape-0001.png", so that the user sees what F12 did.
#include <string>

#include "host/window/window_host.h"

namespace window_host {
namespace {

constexpr uint64_t NoticeMilliseconds = 2000;

std::string Notice;
uint64_t NoticeEnds;  // SDL's millisecond clock
bool PausedNow;

void ShowTitle() {
  std::string title = ProgramName();
  if (PausedNow) title += " (paused)";
  if (!Notice.empty()) title += ": " + Notice;
  SetWindowTitle(title);
}

}  // namespace

void ShowTitleNotice(const std::string& notice) {
  Notice = notice;
  NoticeEnds = SDL_GetTicks64() + NoticeMilliseconds;
  ShowTitle();
}

void ShowPausedTitle(bool paused) {
  PausedNow = paused;
  ShowTitle();
}

void UpdateTitle() {
  if (Notice.empty() || SDL_GetTicks64() < NoticeEnds) return;
  Notice.clear();
  ShowTitle();
}

}  // namespace window_host
