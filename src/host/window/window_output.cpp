// The window's output in the look its settings ask for (look_drawing.h):
// the one drawing the window keeps, planned for the window's size.
#include "host/monitor/look_drawing.h"
#include "host/window/window_host.h"

namespace window_host {
namespace {

LookDrawing Drawing;

OutputLook LookOf(const WindowSettings& settings) {
  return {settings.Monitor, ShowsBorder(settings), {settings.Scale, settings.Aspect}};
}

}  // namespace

bool PlanOutputDrawing(int width, int height) {
  return PlanLookDrawing(Drawing, width, height, LookOf(State().Settings));
}

void DrawOutput(const BeamPalette& beam, const uint8_t* screen, uint32_t* output, size_t pitch,
                ShownPicture& shown, std::vector<OutputRows>& changed) {
  DrawLook(Drawing, beam, screen, output, pitch, shown, changed);
}

bool DrawOutputCopy(const BeamPalette& beam, const uint8_t* screen, std::vector<uint32_t>& output,
                    int& width, int& height) {
  return DrawLookCopy(Drawing, beam, screen, output, width, height);
}

void ForgetOutputPlan() { Drawing.Width = Drawing.Height = 0; }

}  // namespace window_host
