// The window's events: closing, exposing and resizing, the renderer's
// resets, the keys, and the window's own keys (fullscreen, screenshot),
// which never reach the program.
#include "host/window/window_host.h"

namespace window_host {
namespace {

// A closed window ends the run as an Esc typed at that moment would: the
// window goes at once, and from now on the keyboard calls answer Esc
// (after what is already queued) and the retrace calls no longer wait.
void CloseHost() {
  CloseWindow();
  HostClosed = true;
}

// Alt+Enter and F11 (fullscreen), F12 (screenshot) belong to the window and
// never reach the program. A held key acts once.
bool OnWindowKey(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const bool fullscreen = sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER));
  if (!fullscreen && sym != SDLK_F12) return false;
  if (key.repeat == 0) {
    if (fullscreen) {
      ToggleFullscreen();
    } else {
      ScreenshotWanted = true;
      RepaintWanted = true;  // a waiting ReadKeyByte presents, and so saves
    }
  }
  return true;
}

}  // namespace

void HandleEvent(const SDL_Event& e) {
  if (HostClosed) return;  // the run is ending: later input is not wanted
  switch (e.type) {
    case SDL_QUIT: CloseHost(); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        CloseHost();
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               e.window.event == SDL_WINDOWEVENT_SHOWN ||
               e.window.event == SDL_WINDOWEVENT_RESTORED)
        RepaintWanted = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      ForgetTextures(false);  // the target's contents are gone; it is made afresh
      break;
    case SDL_RENDER_DEVICE_RESET: ForgetTextures(true); break;
    case SDL_TEXTINPUT: OnTextInput(e.text.text); break;
    case SDL_KEYDOWN:
      if (!OnWindowKey(e.key)) OnKeyDown(e.key.keysym);
      break;
    default: break;
  }
}

void PumpEvents() {
  if (!WindowOpen()) return;
  SDL_Event e;
  while (!HostClosed && SDL_PollEvent(&e)) HandleEvent(e);
}

}  // namespace window_host
