// The controls of the flight: keys, switches, autopilot and camera motion,
// frame by frame, without the drawing.
#include <gtest/gtest.h>

#include <map>

#include "driver/frame_loop.h"
#include "host/pc/key_buffer.h"
#include "host/pc/pc_keyboard.h"
#include "test_support.h"

namespace {

struct Typed {
  uint8_t Code;
  bool Extended = false;
};

struct FrameState {
  CameraState Camera;
  uint8_t Landscape, Sky, Title, Autopilot, Timing;
  bool Quit;
};

// The frame loop's state as the program has it when the flight begins.
void EnterFlight() {
  ScriptedBegin({});
  Camera = {128, 128, 512, 0, 0, 0};
  LandscapeLayer = SkyLayer = TitleLayer = Autopilot = 1;
  TimingColours = 0;
  PhaseX = PhaseY = PhaseTurn = 0;
  LastKey = 0;
  QuitRequested = false;
}

// Runs frames 0..count-1; keys typed during frame n are in the buffer when
// that frame reads its next key. Returns the state after each frame.
std::vector<FrameState> Fly(int count, const std::map<int, std::vector<Typed>>& typed) {
  EnterFlight();
  std::vector<FrameState> states;
  for (int frame = 0; frame < count; ++frame) {
    UpdateControls();
    if (auto it = typed.find(frame); it != typed.end())
      for (const Typed& t : it->second)
        t.Extended ? KeyBufferPushExtended(t.Code) : KeyBufferPushCharacter(t.Code);
    ReadNextKey();
    states.push_back(
        {Camera, LandscapeLayer, SkyLayer, TitleLayer, Autopilot, TimingColours, QuitRequested});
  }
  return states;
}

constexpr uint8_t Left = 75, Right = 77, Up = 72, Down = 80, PageUp = 73;

TEST(FrameLoop, ManualSteeringMovesByExactAmounts) {
  struct Case {
    const char* What;
    std::vector<Typed> Keys;  // typed at frame 3, after "a" at frame 0
    uint16_t X, Y, Heading;
  };
  const Case cases[] = {
      {"right arrow: one cell forward", {{Right, true}}, 129, 128, 512},
      {"left arrow", {{Left, true}}, 127, 128, 512},
      {"up arrow", {{Up, true}}, 128, 127, 512},
      {"down arrow", {{Down, true}}, 128, 129, 512},
      {"'.' turns 7 + 6 + ... + 1 = 28 units right", {{'.'}}, 128, 128, 540},
      {"',' turns 28 units left", {{','}}, 128, 128, 484},
      {"PgUp is no ordinary 'I' in manual mode", {{PageUp, true}}, 128, 128, 512},
  };
  for (const Case& c : cases) {
    const auto states = Fly(20, {{0, {{'a'}}}, {3, c.Keys}});
    const FrameState& end = states.back();
    EXPECT_EQ(end.Autopilot, 0) << c.What;
    EXPECT_EQ(end.Camera.X, c.X) << c.What;
    EXPECT_EQ(end.Camera.Y, c.Y) << c.What;
    EXPECT_EQ(end.Camera.Heading, c.Heading) << c.What;
    EXPECT_EQ(end.Camera.VelX | end.Camera.VelY | end.Camera.VelHeading, 0) << c.What;
    EXPECT_EQ(end.Timing, 0) << c.What;
  }
}

TEST(FrameLoop, OneArrowPressMovesTheCameraInTheFrameAfterItWasRead) {
  const auto states = Fly(8, {{0, {{'a'}}}, {3, {{Right, true}}}});
  EXPECT_EQ(states[3].Camera.X, 128);  // read at the end of frame 3
  EXPECT_EQ(states[4].Camera.X, 129);  // +2, damped to 1, added
  EXPECT_EQ(states[4].Camera.VelX, 1);
  EXPECT_EQ(states[5].Camera.VelX, 0);
  EXPECT_EQ(states[7].Camera.X, 129);
}

TEST(FrameLoop, VelocitiesAreClampedInManualMode) {
  std::vector<Typed> many(15, Typed{Right, true});
  std::vector<Typed> turns(15, Typed{'.'});
  const auto states = Fly(40, {{0, {{'a'}}}, {2, many}, {20, turns}});
  for (const FrameState& s : states) {
    EXPECT_LE(s.Camera.VelX, 4);
    EXPECT_LE(s.Camera.VelHeading, 48);
  }
  EXPECT_EQ(states[10].Camera.VelX, 4);
}

TEST(FrameLoop, AutopilotFollowsItsCurvesFromPhaseZero) {
  const auto states = Fly(260, {});
  // Phases 0, 1, 2 give no turn; the turn first becomes 1 at PhaseTurn 3.
  EXPECT_EQ(states[0].Camera.VelHeading, 0);
  EXPECT_EQ(states[2].Camera.VelHeading, 0);
  EXPECT_EQ(states[3].Camera.VelHeading, 1);
  EXPECT_EQ(states[0].Camera.VelX, 0);
  int16_t max_turn = 0, max_x = 0;
  for (const FrameState& s : states) {
    max_turn = std::max<int16_t>(max_turn, static_cast<int16_t>(std::abs(s.Camera.VelHeading)));
    max_x = std::max<int16_t>(max_x, static_cast<int16_t>(std::abs(s.Camera.VelX)));
  }
  EXPECT_EQ(max_turn, 16);  // trunc(17 sin) never reaches 17
  EXPECT_EQ(max_x, 3);      // sin is exactly 1 at PhaseX 180
  EXPECT_EQ(PhaseTurn, 260 % 250);
}

TEST(FrameLoop, AutopilotOffStopsTheTurnAtOnceAndLetsTheRestDecay) {
  const auto states = Fly(300, {{200, {{'a'}}}});
  const FrameState& before = states[200];
  ASSERT_NE(before.Camera.VelHeading, 0);
  ASSERT_NE(before.Camera.VelX, 0);
  const FrameState& off = states[201];
  EXPECT_EQ(off.Autopilot, 0);
  EXPECT_EQ(off.Camera.VelHeading, 0);
  EXPECT_EQ(off.Camera.Heading, before.Camera.Heading);
  for (int f = 201; f < 210; ++f) {
    const int previous = std::abs(states[f - 1].Camera.VelX);
    EXPECT_EQ(std::abs(states[f].Camera.VelX), std::max(previous - 1, 0)) << "frame " << f;
  }
  // Switched on again, the curves continue where they stopped.
  const uint16_t phase = PhaseTurn;
  EXPECT_EQ(phase, 201 % 250);
}

TEST(FrameLoop, KeysTypedFasterThanFramesActOnePerFrameInOrder) {
  const auto states = Fly(6, {{0, {{'1'}, {'2'}, {'3'}, {'i'}}}});
  EXPECT_EQ(states[1].Landscape, 0);
  EXPECT_EQ(states[1].Sky, 1);
  EXPECT_EQ(states[2].Sky, 0);
  EXPECT_EQ(states[2].Title, 1);
  EXPECT_EQ(states[3].Title, 0);
  EXPECT_EQ(states[3].Timing, 0);
  EXPECT_EQ(states[4].Timing, 1);
  EXPECT_EQ(states[5].Landscape, 0);  // nothing toggles back
}

TEST(FrameLoop, UnderTheAutopilotAScanCodeActsAsAnOrdinaryKey) {
  const auto states = Fly(4, {{0, {{PageUp, true}}}});
  EXPECT_EQ(states[1].Timing, 0);  // the 0 matched nothing
  EXPECT_EQ(states[2].Timing, 1);  // 73 read at the end of frame 1 acts as "I"
}

// The PC's modified keys whose scan code is a key the flight acts on, and
// what it does under the autopilot, in the frame after the one that read
// the scan code; and some whose scan code it ignores.
TEST(FrameLoop, UnderTheAutopilotTheModifiedKeysActAsTheirScanCodes) {
  PcModifiers ctrl, alt;
  ctrl.Ctrl = true;
  alt.Alt = true;
  struct Case {
    const char* What;
    PcKey Key;
    PcModifiers Mods;
    int Autopilot, Timing, Landscape, Sky, Title;
    bool Quit;
  };
  const Case cases[] = {
      {"Ctrl+F4", PcKey::F4, ctrl, 0, 0, 1, 1, 1, false},
      {"F7", PcKey::F7, {}, 0, 0, 1, 1, 1, false},
      {"Alt+F2", PcKey::F2, alt, 1, 1, 1, 1, 1, false},
      {"Alt+N", PcKey::N, alt, 1, 0, 0, 1, 1, false},
      {"Alt+M", PcKey::M, alt, 1, 0, 1, 0, 1, false},
      {"Alt+,", PcKey::Comma, alt, 1, 0, 1, 1, 0, false},
      {"Alt+]", PcKey::RightBracket, alt, 1, 0, 1, 1, 1, true},
      {"Alt+A", PcKey::A, alt, 1, 0, 1, 1, 1, false},
      {"Ctrl+Right", PcKey::Right, ctrl, 1, 0, 1, 1, 1, false},
      {"Alt+F1", PcKey::F1, alt, 1, 0, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    const PcKeyPress press = BiosKeyPress(c.Key, c.Mods);
    ASSERT_TRUE(press.Stored && press.Character == 0) << c.What;
    const auto states = Fly(4, {{0, {{press.Scan, true}}}});
    const FrameState& s = c.Quit ? states[1] : states[2];
    EXPECT_EQ(s.Autopilot, c.Autopilot) << c.What;
    EXPECT_EQ(s.Timing, c.Timing) << c.What;
    EXPECT_EQ(s.Landscape, c.Landscape) << c.What;
    EXPECT_EQ(s.Sky, c.Sky) << c.What;
    EXPECT_EQ(s.Title, c.Title) << c.What;
    EXPECT_EQ(s.Quit, c.Quit) << c.What;
  }
}

TEST(FrameLoop, EscEndsTheLoopInTheFrameThatReadsIt) {
  for (uint8_t autopilot_key : {uint8_t{'x'}, uint8_t{'a'}}) {
    const auto states = Fly(4, {{0, {{autopilot_key}}}, {2, {{27}}}});
    EXPECT_FALSE(states[1].Quit);
    EXPECT_TRUE(states[2].Quit);
  }
}

TEST(FrameLoop, CameraWrapsAround) {
  EnterFlight();
  Autopilot = 0;
  Camera = {65535, 0, 65530, 3, -3, 10};  // VelHeading 10 damps to 9
  UpdateControls();
  EXPECT_EQ(Camera.X, 1);      // 65535 + 2
  EXPECT_EQ(Camera.Y, 65534);  // 0 - 2
  EXPECT_EQ(Camera.Heading, 3);
}

// ---- The whole loop on the scripted host ---------------------------------

TEST(FrameLoopRun, TimingColoursRecolourEntryZeroFiveTimesAFrameEndingBlack) {
  HostScript script;
  script.WorkingDirectory = MakeTempDirectory();
  script.Keys = {{FirstFlightRetrace, 'i'}, {FirstFlightRetrace + 4, 27}};
  const HostLog log = RunJuliascape(script);
  ASSERT_EQ(log.ExitCode, 0);
  std::vector<uint32_t> entry0;
  for (const auto& e : EventsOf(log, HostEvent::SetDac))
    if (e.A == 0) entry0.push_back(e.B);
  // 'i' is read at the end of frame 1 and switches the colours on after
  // frame 2 has drawn; Esc is read at the end of frame 5, so frames 3..5
  // show them.
  const std::vector<uint32_t> frame = {0x100010, 0x101000, 0x001010, 0x101010, 0x000000};
  std::vector<uint32_t> expected = {0};  // the black palette
  for (int f = 0; f < 3; ++f) expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(entry0, expected);
  EXPECT_EQ(log.Palette[0].Red | log.Palette[0].Green | log.Palette[0].Blue, 0);
}

}  // namespace
