// F12's screenshots, into the directory the files go to.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/picture/screenshot.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {
namespace {

// --screenshot=monitor: the output as the window draws it, without the
// notice over it, drawn afresh from the refresh just scanned. Before the
// window has drawn an output of its own (none shown yet, or a renderer
// drawing the sharp picture), the enlarged picture.
SaveResult SaveShownOutput(const std::string& name) {
  std::vector<uint32_t> output;
  int width = 0, height = 0;
  if (!DrawOutputCopy(State().Beam, VgaScreen, output, width, height))
    return SaveScreenshot(name, VgaScreen, State().Palette, ScreenshotSize::Enlarged);
  const std::vector<uint8_t> png =
      EncodeOutputPng(output.data(), static_cast<size_t>(width), width, height);
  if (png.empty()) return {NumberedName(name, 1), ENOMEM};
  return SaveUnderFirstFreeName(name, png);
}

}  // namespace

// F12: the picture as the window shows it, in the palette as it is at the
// end of the frame (or, with --screenshot=monitor, the window's output).
// The user is told in the title for a while and in one line on standard
// error, where a failure says why; the flight goes on.
void SaveScreenshotNow() {
  State().ScreenshotWanted = false;
  const std::string name = ProgramName();
  const SaveResult r = State().Screenshots == ScreenshotSize::Monitor
                           ? SaveShownOutput(name)
                           : SaveScreenshot(name, VgaScreen, State().Palette, State().Screenshots);
  const std::string done = r.Error == 0 ? "saved " : "cannot save ";
  const std::string why = r.Error == 0 ? "" : std::string(": ") + std::strerror(r.Error);
  ShowTitleNotice(done + r.Name + why);
  const std::string line = name + ": " + done + FilePath(r.Name) + why;
  ConsoleWriteErrorLine(line.c_str());
}

}  // namespace window_host
