// The Julia heightmap, its preview on the screen and the dump file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "test_support.h"

namespace {

struct GeneratedJulia {
  std::vector<uint8_t> Map;
  std::vector<uint8_t> Screen;
  std::vector<uint8_t> File;
  std::vector<std::string> Files;
};

// Runs the generator in this process inside a fresh directory.
GeneratedJulia Generate() {
  const std::string dir = MakeTempDirectory();
  UseTestBuffers();
  ScriptedBegin({});
  {
    ScopedWorkingDirectory in(dir);
    GenerateJuliaMap();
  }
  return {std::vector<uint8_t>(HeightMap, HeightMap + MapBytes),
          std::vector<uint8_t>(VgaScreen, VgaScreen + 65536), ReadFileBytes(dir + "/julia.8rw"),
          ListDirectory(dir)};
}

const GeneratedJulia& Julia() {
  static const GeneratedJulia generated = Generate();
  return generated;
}

TEST(JuliaMap, KnownCells) {
  struct Cell {
    int Column, Row, Height;
  };
  // (0, 0) escapes at step 2; -0.14 at the centre; (127, 72) lies inside
  // the set and is never decided; (237, 167) settles in step 0.
  for (const Cell& c :
       {Cell{0, 0, 125}, Cell{128, 128, 120}, Cell{127, 72, 96}, Cell{237, 167, 127}})
    EXPECT_EQ(Julia().Map[c.Row * 256 + c.Column], c.Height) << c.Column << "," << c.Row;
}

TEST(JuliaMap, HeightsLieIn96To127AndBothEndsOccur) {
  int lowest = 255, highest = 0, decided_last = 0;
  for (uint8_t h : Julia().Map) {
    lowest = std::min<int>(lowest, h);
    highest = std::max<int>(highest, h);
    decided_last += h == 97;
  }
  EXPECT_EQ(lowest, 96);
  EXPECT_EQ(highest, 127);
  EXPECT_GT(decided_last, 0);  // cells decided in the last step exist, scattered
}

TEST(JuliaMap, PreviewShowsTheEvenMapRowsAndNothingElse) {
  const auto& j = Julia();
  for (int s = 0; s < 200; ++s) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t expected = (s < 128 && x < 256) ? j.Map[2 * s * 256 + x] : 0;
      ASSERT_EQ(j.Screen[s * 320 + x], expected) << "pixel " << x << "," << s;
    }
  }
  for (int i = 64000; i < 65536; ++i) ASSERT_EQ(j.Screen[i], 0) << i;
}

TEST(JuliaMap, DumpFileIsTheMapAndNothingElse) {
  EXPECT_EQ(Julia().File, Julia().Map);
  EXPECT_EQ(Julia().Files, std::vector<std::string>{"julia.8rw"});  // no temporary file left
}

TEST(JuliaMap, DumpFileReplacesALongerOneCompletely) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/julia.8rw", std::vector<uint8_t>(100000, 0xAA));
  UseTestBuffers();
  ScriptedBegin({});
  {
    ScopedWorkingDirectory in(dir);
    GenerateJuliaMap();
  }
  EXPECT_EQ(ReadFileBytes(dir + "/julia.8rw"), Julia().Map);
}

// ---- File faults: the exact report, the exit code, the earlier file kept --

const std::vector<uint8_t> EarlierFile(777, 0x5A);

struct FaultResult {
  HostLog Log;
  std::vector<uint8_t> File;
  std::vector<std::string> Names;
};

FaultResult RunInDirectory(const std::string& dir, HostScript script = {}) {
  script.WorkingDirectory = dir;
  FaultResult r;
  r.Log = RunJuliascape(script);
  r.File = ReadFileBytes(dir + "/julia.8rw");
  r.Names = ListDirectory(dir);
  return r;
}

// A fatal error: one report, its number as the exit code, nothing after it.
void ExpectFatal(const HostLog& log, int number) {
  EXPECT_EQ(log.ExitCode, number);
  EXPECT_EQ(log.ErrorConsole.size(), 1u);
  EXPECT_TRUE(log.Console.empty());                            // no credits
  EXPECT_TRUE(EventsOf(log, HostEvent::SetTextMode).empty());  // the display stays
  EXPECT_TRUE(EventsOf(log, HostEvent::Free).empty());         // nothing cleaned up
}

void ExpectReport(const HostLog& log, int number, const char* report) {
  ExpectFatal(log, number);
  EXPECT_EQ(log.ErrorConsole, std::vector<std::string>{report});
}

TEST(JuliaDumpFaults, DirectoryThatCannotBeWrittenGivesAccessDenied) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/julia.8rw", EarlierFile);
  chmod(dir.c_str(), 0555);
  HostScript script;
  script.RunAsUser = NobodyId;  // root could write anyway
  const FaultResult r = RunInDirectory(dir, script);
  chmod(dir.c_str(), 0755);
  ExpectReport(r.Log, 5, "Runtime error 005 at 0004:0001.");
  EXPECT_EQ(r.File, EarlierFile);
  EXPECT_EQ(r.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(JuliaDumpFaults, FullDiskGivesError101AndKeepsTheEarlierFile) {
  ScopedSmallFileSystem disk(32 * 1024);
  HostScript script;
  std::string dir;
  if (disk.Mounted()) {
    dir = disk.Path();
  } else {
    // No way to mount a small file system here: the host's full-disk
    // answer is injected at the write that would not fit.
    dir = MakeTempDirectory();
    script.FailWriteAtByte = 28672;
    script.FailWriteError = 101;
  }
  WriteFileBytes(dir + "/julia.8rw", EarlierFile);
  const FaultResult r = RunInDirectory(dir, script);
  ExpectFatal(r.Log, 101);
  ASSERT_EQ(r.Log.ErrorConsole.size(), 1u);
  // Either the write of a full buffer or the close's flush meets the full disk.
  const std::string& report = r.Log.ErrorConsole[0];
  EXPECT_TRUE(report == "Runtime error 101 at 0004:0002." ||
              report == "Runtime error 101 at 0004:0003.")
      << report;
  EXPECT_EQ(r.File, EarlierFile);
  EXPECT_EQ(r.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(JuliaDumpFaults, NameTakenByADirectoryGivesAccessDeniedAtClose) {
  const std::string dir = MakeTempDirectory();
  ASSERT_EQ(mkdir((dir + "/julia.8rw").c_str(), 0755), 0);
  WriteFileBytes(dir + "/julia.8rw/inside", EarlierFile);
  const FaultResult r = RunInDirectory(dir);
  ExpectReport(r.Log, 5, "Runtime error 005 at 0004:0003.");
  EXPECT_EQ(ReadFileBytes(dir + "/julia.8rw/inside"), EarlierFile);
  EXPECT_EQ(r.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(JuliaDumpFaults, InjectedFaultsReportTheirNumberAndSite) {
  struct Case {
    HostScript Script;
    int Number;
    const char* Report;
  };
  HostScript create, write, close;
  create.FailCreate = 4;
  write.FailWriteAtByte = 0;
  write.FailWriteError = 160;
  close.FailClose = 150;
  for (const Case& c : {Case{create, 4, "Runtime error 004 at 0004:0001."},
                        Case{write, 160, "Runtime error 160 at 0004:0002."},
                        Case{close, 150, "Runtime error 150 at 0004:0003."}}) {
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/julia.8rw", EarlierFile);
    const FaultResult r = RunInDirectory(dir, c.Script);
    ExpectReport(r.Log, c.Number, c.Report);
    EXPECT_EQ(r.File, EarlierFile);
    EXPECT_EQ(r.Names, std::vector<std::string>{"julia.8rw"});
  }
}

}  // namespace
