// A game controller as the PC's keys, tried with SDL's virtual joystick: a
// controller of every standard button and axis, driven from the test.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/pc/key_buffer.h"
#include "host/window/input/window_controller.h"

namespace {

using namespace window_host;

// The key bytes the buffer holds, taken away.
std::vector<uint8_t> TakeKeys() {
  std::vector<uint8_t> bytes;
  while (KeyBufferAvailable()) bytes.push_back(KeyBufferTake());
  return bytes;
}

class GameController : public testing::Test {
 protected:
  void SetUp() override {
    // No message bus: SDL would connect to the session's at start (under
    // an X server, libdbus may launch one) and SDL_Quit would leave what
    // libdbus allocated for it, which the leak checker reports.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    StartControllers();
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device_, 0) << SDL_GetError();
    // The virtual controller's buttons and axes are numbered as SDL's
    // standard ones.
    joystick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(joystick_, nullptr);
    Deliver(true);
    KeyBufferClear();
  }
  void TearDown() override {
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    Deliver(true);
    StopControllers();
    SDL_Quit();
    KeyBufferClear();
  }

  // Hands the controller's events to the host, as the window's event loop
  // does; answers whether one was a control newly pressed.
  bool Deliver(bool type_keys) {
    SDL_PumpEvents();
    bool pressed = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) pressed |= OnControllerEvent(e, type_keys);
    return pressed;
  }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis axis, int value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value));
  }
  std::vector<uint8_t> Press(SDL_GameControllerButton button) {
    Button(button, true);
    Deliver(true);
    Button(button, false);
    Deliver(true);
    return TakeKeys();
  }

  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(GameController, EachButtonTypesItsKeyOncePerPress) {
  struct Case {
    SDL_GameControllerButton Button;
    std::vector<uint8_t> Bytes;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_A, {'a'}},
      {SDL_CONTROLLER_BUTTON_X, {'1'}},
      {SDL_CONTROLLER_BUTTON_Y, {'2'}},
      {SDL_CONTROLLER_BUTTON_B, {'3'}},
      {SDL_CONTROLLER_BUTTON_START, {'i'}},
      {SDL_CONTROLLER_BUTTON_BACK, {27}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {','}},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {'.'}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {0, 72}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {0, 80}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {0, 75}},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {0, 77}},
      {SDL_CONTROLLER_BUTTON_GUIDE, {}},  // the system's, not the flight's
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Press(c.Button), c.Bytes) << "button " << c.Button;
}

TEST_F(GameController, TheLeftStickIsTheArrowsBeyondHalfItsTravel) {
  struct Case {
    SDL_GameControllerAxis Axis;
    int Value;
    std::vector<uint8_t> Bytes;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, {0, 77}},  {SDL_CONTROLLER_AXIS_LEFTX, -32768, {0, 75}},
      {SDL_CONTROLLER_AXIS_LEFTY, -20000, {0, 72}}, {SDL_CONTROLLER_AXIS_LEFTY, 16384, {0, 80}},
      {SDL_CONTROLLER_AXIS_LEFTX, 16000, {}},       {SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {}},
  };
  for (const Case& c : cases) {
    Axis(c.Axis, c.Value);
    Deliver(true);
    Axis(c.Axis, 0);
    Deliver(true);
    EXPECT_EQ(TakeKeys(), c.Bytes) << "axis " << c.Axis << " at " << c.Value;
  }
  // Between the marks a held direction stays held and a free one free, so
  // that a stick resting near the mark does not chatter.
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  Deliver(true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 13000);
  Deliver(true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  Deliver(true);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 77}));
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);
  Deliver(true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  Deliver(true);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 77}));
}

TEST_F(GameController, SteeringRepeatsWhileHeldAndTheSwitchesDoNot) {
  const uint64_t before = SDL_GetTicks64();
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);  // right
  Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Deliver(true);
  const uint64_t after = SDL_GetTicks64();
  TakeKeys();

  RepeatHeldControls(before + 249);
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{}) << "a repeat before 250 ms";
  RepeatHeldControls(after + 250);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 77, '.'}));
  RepeatHeldControls(after + 250);
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{}) << "twice in one go";
  // 30 a second: the next a thirtieth of a second later, not before.
  RepeatHeldControls(before + 250 + 33);
  RepeatHeldControls(after + 250 + 34);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 77, '.'}));
  // Long after (a pause), one repeat, not all those that fell due.
  RepeatHeldControls(after + 60'000);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 77, '.'}));

  // The d-pad holds right too: the stick let go, right is still held.
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  Deliver(true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  Deliver(true);
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{}) << "a second press of a held direction";
  RepeatHeldControls(after + 120'000);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 77}));
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  Deliver(true);
  RepeatHeldControls(after + 180'000);
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{}) << "a let-go control repeats";
}

// While the machine is paused a press is told but not typed (it ends the
// pause and is not passed on).
TEST_F(GameController, APressCanBeToldWithoutTypingIt) {
  Button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_TRUE(Deliver(false));
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{});
  Button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_FALSE(Deliver(false)) << "a release is no press";
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  EXPECT_TRUE(Deliver(false));
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{});
}

TEST_F(GameController, AControllerUnpluggedWhileHeldTypesNoMore) {
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  Deliver(true);
  EXPECT_EQ(TakeKeys(), (std::vector<uint8_t>{0, 75}));
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  SDL_JoystickDetachVirtual(device_);
  device_ = -1;
  Deliver(true);
  RepeatHeldControls(SDL_GetTicks64() + 10'000);
  EXPECT_EQ(TakeKeys(), std::vector<uint8_t>{});
}

}  // namespace
