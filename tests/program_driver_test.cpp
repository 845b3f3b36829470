// The course of a whole run on the scripted host.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/program_driver.h"
#include "test_support.h"

namespace {

HostScript EscAtFrame(uint32_t retrace) {
  HostScript script;
  script.WorkingDirectory = MakeTempDirectory();
  script.Keys = {{retrace, 27}};
  return script;
}

const HostLog& NormalRun() {
  static const HostLog log = RunJuliascape(EscAtFrame(FirstFlightRetrace + 5));
  return log;
}

// The index of the first event of a kind at or after `from`, or -1.
int Find(const HostLog& log, HostEvent kind, size_t from = 0) {
  for (size_t i = from; i < log.Events.size(); ++i)
    if (log.Events[i].Kind == kind) return static_cast<int>(i);
  return -1;
}

TEST(ProgramDriver, BuffersAreAllocatedInOrderAndFreedInReverseAfterTextMode) {
  const HostLog& log = NormalRun();
  ASSERT_EQ(log.ExitCode, 0);
  std::vector<uint32_t> allocated, freed;
  for (const auto& e : EventsOf(log, HostEvent::Allocate)) allocated.push_back(e.A);
  for (const auto& e : EventsOf(log, HostEvent::Free)) freed.push_back(e.A);
  const std::vector<uint32_t> sizes = {65536, 65536, 64000, 65536, 20480};
  EXPECT_EQ(allocated, sizes);
  EXPECT_EQ(freed, std::vector<uint32_t>(sizes.rbegin(), sizes.rend()));
  // All five are allocated before the mode is set, and freed after text mode.
  const int mode13h = Find(log, HostEvent::SetMode13h);
  const int text_mode = Find(log, HostEvent::SetTextMode);
  int last_allocation = -1;
  for (size_t i = 0; i < log.Events.size(); ++i)
    if (log.Events[i].Kind == HostEvent::Allocate) last_allocation = static_cast<int>(i);
  EXPECT_LT(last_allocation, mode13h);
  EXPECT_GT(Find(log, HostEvent::Free), text_mode);
}

TEST(ProgramDriver, PhasesComeInTheirFixedOrder) {
  const HostLog& log = NormalRun();
  const int mode13h = Find(log, HostEvent::SetMode13h);
  ASSERT_GE(mode13h, 0);
  EXPECT_EQ(log.Events[mode13h].B, 1u) << "the font is fetched before the mode is set";
  const int first_refresh = Find(log, HostEvent::RefreshPoint);
  const int create = Find(log, HostEvent::FileCreate);
  const int close = Find(log, HostEvent::FileClose);
  const int first_dac = Find(log, HostEvent::SetDac);
  const int first_retrace = Find(log, HostEvent::Retrace);
  const int text_mode = Find(log, HostEvent::SetTextMode);
  const int first_credit = Find(log, HostEvent::ConsoleLine);
  EXPECT_LT(mode13h, first_refresh);
  EXPECT_LT(first_refresh, create);  // the map is complete before the file
  EXPECT_LT(create, close);
  EXPECT_LT(close, first_dac);  // then the palette goes black
  EXPECT_LT(first_dac, first_retrace);
  EXPECT_LT(first_retrace, text_mode);
  EXPECT_LT(text_mode, first_credit);
  EXPECT_EQ(EventsOf(log, HostEvent::RefreshPoint).size(), 256u);  // once per map column
}

TEST(ProgramDriver, CreditsAreSevenLinesWithTheirLayout) {
  const auto& lines = NormalRun().Console;
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(lines[3].empty());
  EXPECT_TRUE(lines[5].empty());
  for (int role : {1, 2}) {
    ASSERT_GT(lines[role].size(), 25u);
    EXPECT_EQ(lines[role].substr(23, 2), "- ") << lines[role];
  }
  EXPECT_EQ(lines[6].substr(0, 2), "  ");
  EXPECT_NE(lines[6].find(" or "), std::string::npos);
  EXPECT_NE(lines[4].find("demo crew ("), std::string::npos);
  EXPECT_TRUE(NormalRun().ErrorConsole.empty());
}

TEST(ProgramDriver, EscTypedBeforeTheFlightEndsItAfterOneFrame) {
  for (uint32_t typed_at : {0u, 10u, 100u}) {
    const HostLog log = RunJuliascape(EscAtFrame(typed_at));
    EXPECT_EQ(log.ExitCode, 0);
    EXPECT_EQ(log.Retraces, FirstFlightRetrace) << "typed at retrace " << typed_at;
    EXPECT_EQ(log.Console.size(), 7u);
  }
}

// The machine's Esc after N frames (--frames): a frame of the flight ends
// with its one KeyAvailable call, so exactly N frames are drawn, in manual
// mode with extended keys too; an Esc typed then waits behind the keys
// already typed, as a typed key does.
TEST(ProgramDriver, TheMachinesEscAfterNFramesEndsTheFlightAfterFrameN) {
  struct Case {
    uint32_t Frames;
    std::vector<ScriptedKey> Keys;
    uint32_t FramesDrawn;
  };
  const Case cases[] = {
      {1, {}, 1},
      {2, {}, 2},
      {70, {}, 70},
      {12,
       {{FirstFlightRetrace, 'a'},
        {FirstFlightRetrace + 3, 77, true},
        {FirstFlightRetrace + 5, 75, true}},
       12},
      // Typed in frame 12, before its end: read there, the Esc a frame later.
      {12, {{FirstFlightRetrace + 11, '1'}}, 13},
  };
  for (const Case& c : cases) {
    HostScript script;
    script.WorkingDirectory = MakeTempDirectory();
    script.EscAfterFrames = c.Frames;
    script.Keys = c.Keys;
    const HostLog log = RunJuliascape(script);
    EXPECT_EQ(log.ExitCode, 0);
    EXPECT_EQ(log.Retraces, FirstFlightRetrace - 1 + c.FramesDrawn) << c.Frames << " frames";
    EXPECT_EQ(log.Console.size(), 7u);
  }
}

TEST(ProgramDriver, FailedAllocationGives203BeforeAnythingIsShown) {
  for (int failing = 1; failing <= 5; ++failing) {
    HostScript script = EscAtFrame(0);
    script.FailAllocation = failing;
    const HostLog log = RunJuliascape(script);
    EXPECT_EQ(log.ExitCode, 203);
    const std::string report = "Runtime error 203 at 0001:000" + std::to_string(failing) + ".";
    EXPECT_EQ(log.ErrorConsole, std::vector<std::string>{report});
    EXPECT_EQ(EventsOf(log, HostEvent::Allocate).size(), static_cast<size_t>(failing));
    EXPECT_TRUE(EventsOf(log, HostEvent::Free).empty());
    EXPECT_TRUE(EventsOf(log, HostEvent::SetMode13h).empty()) << "no window before the failure";
    EXPECT_TRUE(log.Console.empty());
  }
}

TEST(ProgramDriver, WithoutCoprocessorItStopsBeforeAnyBuffer) {
  HostScript script = EscAtFrame(0);
  script.NoCoprocessor = true;
  const HostLog log = RunJuliascape(script);
  EXPECT_EQ(log.ExitCode, 255);
  EXPECT_EQ(log.ErrorConsole, std::vector<std::string>{"Numeric co-processor required"});
  EXPECT_TRUE(log.Events.empty());
}

TEST(ProgramDriver, CtrlBreakEndsTheRunWithCaretC) {
  HostScript script = EscAtFrame(FirstFlightRetrace + 50);
  script.Keys.insert(script.Keys.begin(), ScriptedKey{FirstFlightRetrace + 3, 0, false, true});
  const HostLog log = RunJuliascape(script);
  EXPECT_EQ(log.ExitCode, 255);
  EXPECT_EQ(log.ErrorConsole, std::vector<std::string>{"^C"});
  EXPECT_TRUE(log.Console.empty());
  EXPECT_TRUE(EventsOf(log, HostEvent::SetTextMode).empty());
}

TEST(ProgramDriver, MandelscapeNeverTouchesJulia8rw) {
  HostScript script = EscAtFrame(0);
  const std::vector<uint8_t> earlier(1234, 7);
  WriteFileBytes(script.WorkingDirectory + "/julia.8rw", earlier);
  const HostLog log = RunMandelscape(script);
  EXPECT_EQ(log.ExitCode, 0);
  EXPECT_TRUE(EventsOf(log, HostEvent::FileCreate).empty());
  EXPECT_EQ(ReadFileBytes(script.WorkingDirectory + "/julia.8rw"), earlier);
  EXPECT_EQ(ListDirectory(script.WorkingDirectory), std::vector<std::string>{"julia.8rw"});
  EXPECT_EQ(log.Console.size(), 7u);
}

}  // namespace
