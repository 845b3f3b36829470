// Game controllers through XInput, loaded when the window opens
// (xinput1_4.dll, or xinput9_1_0.dll on older Windows); with neither there
// is no controller. The first connected pad types the keys of the flight's
// controls, as the Linux window's controllers do: the pad's arrows and the
// left stick the cursor keys, the shoulders ',' and '.' (turn), A the
// autopilot ('a'), X the landscape ('1'), Y the sky ('2'), B the title strip
// ('3'), Start the timing colours ('i'), Back Esc. The steering controls
// repeat while held, after 250 ms 30 times a second (the PC keyboard's
// quickest typematic); the switches act once a press.
#include <xinput.h>

#include <array>

#include "host/pc/key_buffer.h"
#include "host/win32/win32_host.h"

namespace win32_host {
namespace {

using GetStateFunction = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
GetStateFunction GetPadState;
bool Looked;

struct Control {
  WORD Button;         // its button, or 0 for a direction of the stick
  int StickX, StickY;  // the stick's direction (-1, 0, 1) for none of a button
  uint8_t Character;   // the key it types: a character, or
  uint8_t Scan;        // an extended key's scan code
  bool Repeats;        // typed again while held
};

constexpr SHORT StickThreshold = 16384;  // half way: a direction is held
constexpr Control Controls[] = {
    {XINPUT_GAMEPAD_DPAD_UP, 0, 0, 0, ScanCode::Up, true},
    {XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, 0, ScanCode::Down, true},
    {XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, ScanCode::Left, true},
    {XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, ScanCode::Right, true},
    {0, 0, 1, 0, ScanCode::Up, true},
    {0, 0, -1, 0, ScanCode::Down, true},
    {0, -1, 0, 0, ScanCode::Left, true},
    {0, 1, 0, 0, ScanCode::Right, true},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, 0, 0, ',', 0, true},
    {XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 0, '.', 0, true},
    {XINPUT_GAMEPAD_A, 0, 0, 'a', 0, false},
    {XINPUT_GAMEPAD_X, 0, 0, '1', 0, false},
    {XINPUT_GAMEPAD_Y, 0, 0, '2', 0, false},
    {XINPUT_GAMEPAD_B, 0, 0, '3', 0, false},
    {XINPUT_GAMEPAD_START, 0, 0, 'i', 0, false},
    {XINPUT_GAMEPAD_BACK, 0, 0, KeyByte::Escape, 0, false},
};
constexpr int64_t RepeatDelayNs = 250'000'000, RepeatNs = 1'000'000'000 / 30;
// When each control types next; 0: not held; -1: held, typed, not again.
std::array<int64_t, std::size(Controls)> NextTyped;

bool Held(const Control& c, const XINPUT_GAMEPAD& pad) {
  if (c.Button != 0) return (pad.wButtons & c.Button) != 0;
  if (c.StickX != 0) return c.StickX * pad.sThumbLX > StickThreshold;
  return c.StickY * pad.sThumbLY > StickThreshold;
}

void Type(const Control& c) {
  if (c.Scan != 0)
    KeyBufferPushExtended(c.Scan);
  else
    KeyBufferPushCharacter(c.Character);
}

}  // namespace

void StartControllers() {
  if (Looked) return;
  Looked = true;
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput9_1_0.dll"}) {
    if (const HMODULE library = LoadLibraryW(name)) {
      GetPadState = reinterpret_cast<GetStateFunction>(
          reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
      if (GetPadState != nullptr) return;
    }
  }
}

void PollControllers() {
  if (GetPadState == nullptr) return;
  XINPUT_STATE state{};
  bool connected = false;
  for (DWORD pad = 0; pad < XUSER_MAX_COUNT && !connected; ++pad)
    connected = GetPadState(pad, &state) == ERROR_SUCCESS;
  const int64_t now = SteadyNow();
  for (size_t i = 0; i < std::size(Controls); ++i) {
    if (!connected || !Held(Controls[i], state.Gamepad)) {
      NextTyped[i] = 0;
    } else if (NextTyped[i] == 0 || (NextTyped[i] > 0 && now >= NextTyped[i])) {
      Type(Controls[i]);
      NextTyped[i] =
          !Controls[i].Repeats ? -1 : now + (NextTyped[i] == 0 ? RepeatDelayNs : RepeatNs);
    }
  }
}

}  // namespace win32_host
