// F12's screenshots, into the current directory.
#include <cstring>
#include <string>

#include "host/common/screenshot.h"
#include "host/window/window_host.h"
#include "vga/platform.h"

namespace window_host {

// F12: the picture as the window shows it, in the palette as it is at the
// end of the frame. A failure is reported and the flight goes on.
void SaveScreenshotNow() {
  ScreenshotWanted = false;
  const std::string name = ProgramName();
  const SaveResult r = SaveScreenshot(name, VgaScreen, Palette);
  if (r.Error == 0) return;
  std::string line = name;
  line += ": cannot save ";
  line += r.Name;
  line += ": ";
  line += std::strerror(r.Error);
  ConsoleWriteErrorLine(line.c_str());
}

}  // namespace window_host
