// The window's events: closing, exposing and resizing, the renderer's
// resets, the keys and the game controllers, and the machine's own keys
// (fullscreen, screenshot, Pause), which never reach the program.
#include "host/window/window_host.h"

namespace window_host {
namespace {

bool Paused;
// The text input of the last key press is not taken: the key ended a
// pause, or the PC's table gave its bytes (Alt+A, Ctrl+1).
bool DropTextOfKey;

// A closed window ends the run as an Esc typed at that moment would: the
// window goes at once, and from now on the keyboard calls answer Esc
// (after what is already queued) and the retrace calls no longer wait.
void CloseHost() {
  CloseWindow();
  State().HostClosed = true;
}

// Alt+Enter and F11 (fullscreen), F12 (screenshot), Shift+F12 (recording)
// belong to the window and never reach the program (the PC's table says
// which, host/pc/pc_keyboard.h: Ctrl, Alt or Shift with F11 and Ctrl or
// Alt with F12 are the PC's keys). A held key acts once.
bool OnWindowKey(const SDL_KeyboardEvent& key) {
  const MachineKey machine = WindowMachineKey(key.keysym);
  if (machine == MachineKey::NoKey) return false;
  if (key.repeat == 0) {
    if (machine == MachineKey::Fullscreen) {
      ToggleFullscreen();
    } else if (machine == MachineKey::Recording) {
      ToggleRecording();
    } else {
      State().ScreenshotWanted = true;
      State().RepaintWanted = true;  // a waiting ReadKeyByte presents, and so saves
    }
  }
  return true;
}

// The Pause key; with Ctrl it is Ctrl+Break.
bool IsPauseKey(const SDL_Keysym& key) {
  return key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE;
}
bool WithCtrl(const SDL_Keysym& key) { return (key.mod & KMOD_CTRL) != 0; }

// The Shift, Ctrl, Alt and lock keys, pressed alone, end no pause: they
// are half of a chord such as Alt+Enter.
bool IsModifierKey(const SDL_Keysym& key) {
  return (key.scancode >= SDL_SCANCODE_LCTRL && key.scancode <= SDL_SCANCODE_RGUI) ||
         key.scancode == SDL_SCANCODE_CAPSLOCK || key.scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
         key.scancode == SDL_SCANCODE_SCROLLLOCK || key.scancode == SDL_SCANCODE_MODE;
}

// While paused, a key press (not a held key's repeat) ends the pause and is
// not passed on; Ctrl+Break still breaks.
void OnKeyWhilePaused(const SDL_KeyboardEvent& key) {
  if (key.repeat != 0 || IsModifierKey(key.keysym)) return;
  if (IsPauseKey(key.keysym) && WithCtrl(key.keysym)) {
    OnKeyDown(key.keysym);  // Ctrl+Break
    return;
  }
  Paused = false;
  DropTextOfKey = true;
}

// The PC's Pause: the program stops where it is, in whichever call it
// made, until the next key press. The picture shows the display memory as
// the program left it, also after the window was exposed or resized; the
// retrace clock holds, so that no refresh is made up afterwards. Closing
// the window, Ctrl+C and Ctrl+Break, F11, Alt+Enter and F12 still work.
void PauseUntilKeyPress() {
  Paused = true;
  const int64_t began = SteadyNow();
  ShowPausedTitle(true);
  Present();
  while (Paused && !State().HostClosed) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 20)) HandleEvent(e);
    CheckBreak();
    SettleFullscreen();
    if (State().RepaintWanted && WindowOpen()) Present();
    UpdateTitle();
  }
  Paused = false;
  ShowPausedTitle(false);
  const int64_t ended = SteadyNow();
  HoldRetraceClock(ended - began);
  ReportHeldClock(began, ended);
}

}  // namespace

void HandleEvent(const SDL_Event& e) {
  if (State().HostClosed) return;  // the run is ending: later input is not wanted
  switch (e.type) {
    case SDL_QUIT: CloseHost(); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        CloseHost();
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               e.window.event == SDL_WINDOWEVENT_SHOWN ||
               e.window.event == SDL_WINDOWEVENT_RESTORED)
        State().RepaintWanted = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      ForgetTextures(false);  // the target's contents are gone; it is made afresh
      break;
    case SDL_RENDER_DEVICE_RESET: ForgetTextures(true); break;
    case SDL_SYSWMEVENT: OnDisplayEvent(*e.syswm.msg); break;
    case SDL_TEXTINPUT:
      if (!Paused && !DropTextOfKey) OnTextInput(e.text.text);
      break;
    case SDL_KEYDOWN:
      DropTextOfKey = false;
      if (OnWindowKey(e.key)) break;
      if (Paused)
        OnKeyWhilePaused(e.key);
      else if (!IsPauseKey(e.key.keysym) || WithCtrl(e.key.keysym))
        DropTextOfKey = OnKeyDown(e.key.keysym);
      else if (e.key.repeat == 0)
        PauseUntilKeyPress();
      break;
    case SDL_KEYUP:
      if (!Paused) OnKeyUp(e.key.keysym);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      // A control pressed while paused ends the pause, as a key does.
      if (OnControllerEvent(e, !Paused) && Paused) Paused = false;
      break;
    default: break;
  }
}

void PumpEvents() {
  if (!WindowOpen()) return;
  RepeatHeldControls(SDL_GetTicks64());
  SDL_Event e;
  while (!State().HostClosed && SDL_PollEvent(&e)) HandleEvent(e);
  SettleFullscreen();
  UpdateTitle();
}

}  // namespace window_host
