// F12's screenshots, into the directory the files go to.
#include <cstring>
#include <string>

#include "host/picture/screenshot.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {

// F12: the picture as the window shows it, in the palette as it is at the
// end of the frame. The user is told in the title for a while and in one
// line on standard error, where a failure says why; the flight goes on.
void SaveScreenshotNow() {
  State().ScreenshotWanted = false;
  const std::string name = ProgramName();
  const SaveResult r = SaveScreenshot(name, VgaScreen, State().Palette, State().Screenshots);
  const std::string done = r.Error == 0 ? "saved " : "cannot save ";
  const std::string why = r.Error == 0 ? "" : std::string(": ") + std::strerror(r.Error);
  ShowTitleNotice(done + r.Name + why);
  const std::string line = name + ": " + done + FilePath(r.Name) + why;
  ConsoleWriteErrorLine(line.c_str());
}

}  // namespace window_host
