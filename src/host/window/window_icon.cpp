// The window's icon: the program's own picture, which it links
// (window_icon.h).
#include "host/window/window_icon.h"

#include "host/window/window_host.h"

namespace window_host {

void SetProgramIcon(SDL_Window* window) {
  const WindowIcon& icon = ProgramWindowIcon;
  // SDL only reads the pixels: it keeps a copy of its own for the window
  // system, and gives it again to a window it makes anew.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.Rgb), icon.Width, icon.Height,
                                         24, icon.Width * 3, SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) return;  // a window without its icon still shows the flight
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace window_host
