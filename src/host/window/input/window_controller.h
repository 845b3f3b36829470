// A game controller as the PC's keys: its stick, d-pad and buttons give
// the key bytes of the arrows and the flight's keys. It needs no
// window and none of the platform functions, so a test can try it alone.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace window_host {

// SDL's game controllers, once the window is there; none is also fine.
void StartControllers();
void StopControllers();
// A controller's event (a controller added or removed, a button, a stick).
// A control newly pressed gives its key, typed if type_keys; the answer is
// whether one was.
bool OnControllerEvent(const SDL_Event& e, bool type_keys);
// Types again the keys of the controls held, as a held key repeats; now is
// SDL's millisecond clock.
void RepeatHeldControls(uint64_t now_ms);

}  // namespace window_host
