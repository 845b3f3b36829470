// A game controller, through SDL's game-controller API, as the PC's keys:
// the left stick and the d-pad are the arrow keys, the shoulder buttons
// "," and ".", and the buttons A, X, Y, B, Start and Back the keys A, 1, 2,
// 3, I and Esc. The steering controls repeat while held, as a held key
// does: after 250 ms, 30 times a second (the PC keyboard's quickest
// typematic setting); the switches act once a press. Several controllers
// may be plugged in and each steers.
#include <memory>
#include <vector>

#include "host/pc/key_buffer.h"
#include "host/window/input/window_controller.h"

namespace window_host {
namespace {

enum Control : int {
  Up,
  Down,
  Left,
  Right,
  TurnLeft,
  TurnRight,
  Autopilot,
  Landscape,
  Sky,
  TitleStrip,
  TimingColours,
  End,
  ControlCount,
};

struct ControlKey {
  uint8_t Code;   // the character, or the scan code of a key without one
  bool Extended;  // a key without a character: 0, then Code
  bool Repeats;   // typed again while held
};

constexpr ControlKey Keys[ControlCount] = {
    {ScanCode::Up, true, true},    {ScanCode::Down, true, true}, {ScanCode::Left, true, true},
    {ScanCode::Right, true, true}, {',', false, true},           {'.', false, true},
    {'a', false, false},           {'1', false, false},          {'2', false, false},
    {'3', false, false},           {'i', false, false},          {KeyByte::Escape, false, false},
};

// The control a button is, or ControlCount for a button that is none.
Control ButtonControl(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Right;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return TurnLeft;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return TurnRight;
    case SDL_CONTROLLER_BUTTON_A: return Autopilot;
    case SDL_CONTROLLER_BUTTON_X: return Landscape;
    case SDL_CONTROLLER_BUTTON_Y: return Sky;
    case SDL_CONTROLLER_BUTTON_B: return TitleStrip;
    case SDL_CONTROLLER_BUTTON_START: return TimingColours;
    case SDL_CONTROLLER_BUTTON_BACK: return End;
    default: return ControlCount;
  }
}

// A stick direction is pressed beyond half its travel and let go again
// below three eighths, so that a stick resting near the mark does not
// chatter.
constexpr int StickPress = 16384, StickRelease = 12288;

// The typematic, in SDL's milliseconds: 30 repeats a second counted from
// the press, so that they do not drift.
constexpr uint64_t RepeatDelay = 250;
constexpr uint64_t RepeatsPerSecond = 30;

struct HeldControl {
  bool Button = false;  // its button (for a direction: on the d-pad)
  bool Stick = false;   // a direction: the stick beyond the mark
  uint64_t Since = 0;   // when it was pressed
  uint64_t Repeats = 0;
  bool Held() const { return Button || Stick; }
  uint64_t NextRepeat() const { return Since + RepeatDelay + Repeats * 1000 / RepeatsPerSecond; }
};

struct ControllerCloser {
  void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
};

struct Controller {
  std::unique_ptr<SDL_GameController, ControllerCloser> Device;
  SDL_JoystickID Id;
  HeldControl Held[ControlCount];
};

std::vector<Controller> Controllers;
bool ControllersStarted;

void Type(Control control) {
  const ControlKey& key = Keys[control];
  if (key.Extended)
    KeyBufferPushExtended(key.Code);
  else
    KeyBufferPushCharacter(key.Code);
}

Controller* Find(SDL_JoystickID id) {
  for (Controller& c : Controllers)
    if (c.Id == id) return &c;
  return nullptr;
}

void Open(int device_index) {
  std::unique_ptr<SDL_GameController, ControllerCloser> device(
      SDL_GameControllerOpen(device_index));
  if (!device) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(device.get()));
  if (Find(id) != nullptr) return;  // announced twice; the one open stays
  Controllers.push_back({std::move(device), id, {}});
}

void Close(SDL_JoystickID id) {
  std::erase_if(Controllers, [id](const Controller& c) { return c.Id == id; });
}

// Sets one part (button or stick) of a control; true when that makes a
// control held that was not, which then types its key if type_keys.
bool SetHeld(HeldControl& held, bool HeldControl::*part, bool on, bool type_keys, Control control) {
  const bool was = held.Held();
  held.*part = on;
  if (was || !held.Held()) return false;
  held.Since = SDL_GetTicks64();
  held.Repeats = 0;
  if (type_keys) Type(control);
  return true;
}

// One stick axis: the direction toward its negative end and the one toward
// its positive end.
bool MoveStick(Controller& c, Control negative, Control positive, int value, bool type_keys) {
  const auto beyond = [](const HeldControl& held, int travel) {
    return travel >= (held.Stick ? StickRelease : StickPress);
  };
  bool pressed = SetHeld(c.Held[negative], &HeldControl::Stick, beyond(c.Held[negative], -value),
                         type_keys, negative);
  pressed |= SetHeld(c.Held[positive], &HeldControl::Stick, beyond(c.Held[positive], value),
                     type_keys, positive);
  return pressed;
}

}  // namespace

void StartControllers() {
  if (ControllersStarted) return;
  // The controllers already plugged in are announced as added, as are
  // those plugged in later.
  ControllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void StopControllers() {
  Controllers.clear();
  if (ControllersStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  ControllersStarted = false;
}

bool OnControllerEvent(const SDL_Event& e, bool type_keys) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: Open(e.cdevice.which); return false;
    case SDL_CONTROLLERDEVICEREMOVED: Close(e.cdevice.which); return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Controller* c = Find(e.cbutton.which);
      const Control control = ButtonControl(e.cbutton.button);
      if (c == nullptr || control == ControlCount) return false;
      return SetHeld(c->Held[control], &HeldControl::Button, e.cbutton.state == SDL_PRESSED,
                     type_keys, control);
    }
    case SDL_CONTROLLERAXISMOTION: {
      Controller* c = Find(e.caxis.which);
      if (c == nullptr) return false;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        return MoveStick(*c, Left, Right, e.caxis.value, type_keys);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        return MoveStick(*c, Up, Down, e.caxis.value, type_keys);
      return false;
    }
    default: return false;
  }
}

void RepeatHeldControls(uint64_t now_ms) {
  for (Controller& c : Controllers) {
    for (int i = 0; i < ControlCount; ++i) {
      HeldControl& held = c.Held[i];
      if (!Keys[i].Repeats || !held.Held() || now_ms < held.NextRepeat()) continue;
      // Once, however many fell due meanwhile (a pause, a slow frame): a
      // repeat is never made up.
      while (held.NextRepeat() <= now_ms) ++held.Repeats;
      Type(static_cast<Control>(i));
    }
  }
}

}  // namespace window_host
