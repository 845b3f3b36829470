// Preloaded into a program under test (LD_PRELOAD): when the program starts
// SDL's game controllers, SDL's virtual joystick plugs in a controller with
// every standard button and axis, and each line written to the FIFO that
// SCAPE_VIRTUAL_CONTROLLER names moves it: "button N 0|1" or "axis N VALUE",
// numbered as SDL's standard buttons and axes. So the test drives a real
// controller's way through SDL into the program, from outside it.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

SDL_Joystick* Controller;

void Follow(const char* fifo) {
  for (;;) {
    FILE* in = std::fopen(fifo, "r");  // waits for the test to open it
    if (in == nullptr) return;
    char kind[16];
    int number = 0, value = 0;
    while (std::fscanf(in, "%15s %d %d", kind, &number, &value) == 3) {
      if (kind[0] == 'b')
        SDL_JoystickSetVirtualButton(Controller, number, static_cast<Uint8>(value));
      else
        SDL_JoystickSetVirtualAxis(Controller, number, static_cast<Sint16>(value));
    }
    std::fclose(in);
  }
}

}  // namespace

extern "C" int SDL_InitSubSystem(Uint32 flags) {
  using Init = int (*)(Uint32);
  static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
  const int result = real(flags);
  const char* fifo = std::getenv("SCAPE_VIRTUAL_CONTROLLER");
  if (result == 0 && (flags & SDL_INIT_GAMECONTROLLER) != 0 && fifo != nullptr &&
      Controller == nullptr) {
    const int device = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device >= 0) Controller = SDL_JoystickOpen(device);
    if (Controller != nullptr) std::thread(Follow, fifo).detach();
  }
  return result;
}
