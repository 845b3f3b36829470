// Recordings from the programs, as a user makes them: --record in the
// window ended every way a run ends, Shift+F12, --headless with --keys,
// and the refusals. Read back with ffprobe and ffmpeg, as a player would.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "driver/program_driver.h"
#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"
#include "fractal/julia_map.h"
#include "host/pc/default_palette.h"
#include "host/scripted/scripted_host.h"
#include "platform.h"
#include "test_support.h"

namespace {

constexpr auto ToolLimit = std::chrono::milliseconds(60000);
constexpr const char* Clock = "--clock=12:00:00.00";

// ffprobe's answer for the video stream: "key=value" lines.
std::string Probe(const std::string& path, const char* entries) {
  const ChildExit r = RunCommand(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       std::string("stream=") + entries, "-of", "default=noprint_wrappers=1", path},
      ToolLimit);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  return r.Stdout;
}

// The frames of the same run without a window: --headless, --frames.
std::vector<std::string> HeadlessHashes(const std::vector<std::string>& options) {
  TempDirectory dir;
  std::vector<std::string> argv{JuliascapePath, "--headless", Clock, "--record=h.mkv"};
  argv.insert(argv.end(), options.begin(), options.end());
  ChildProcess child(argv, dir.Path());
  const ChildExit r = child.Wait(RunLimit);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  return FrameHashes(dir.File("h.mkv"));
}

// 500 flight frames without keys: more than any window run here reaches.
const std::vector<std::string>& LongHeadlessRun() {
  static const std::vector<std::string> hashes = HeadlessHashes({"--frames=500"});
  return hashes;
}

// Where part is found whole in run, frame after frame; -1 when nowhere.
long FoundAt(const std::vector<std::string>& part, const std::vector<std::string>& run) {
  const auto at = std::search(run.begin(), run.end(), part.begin(), part.end());
  return part.empty() || at == run.end() ? -1 : at - run.begin();
}

// The lines without those that tell how far a recording's finishing is,
// which a machine slower than the encoder prints at the end.
std::string WithoutProgress(const std::string& errors) {
  std::istringstream lines(errors);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("juliascape: finishing ", 0) != 0) kept += line + "\n";
  return kept;
}

enum class End { Esc, CloseWindow, Frames, Interrupt, Terminate, HangUp };

struct EndCase {
  const char* Name;
  End How;
};

TEST(Recording, EveryEndOfAWindowRunLeavesAPlayableFileOfTheRunsFrames) {
  SKIP_WITHOUT_DISPLAY();
  const std::vector<std::string>& reference = LongHeadlessRun();
  ASSERT_EQ(reference.size(), 127u + 500u);
  const EndCase cases[] = {{"Esc", End::Esc},           {"window closed", End::CloseWindow},
                           {"--frames", End::Frames},   {"Ctrl+C", End::Interrupt},
                           {"SIGTERM", End::Terminate}, {"SIGHUP", End::HangUp}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDirectory dir;
    std::vector<std::string> argv{JuliascapePath, Clock, "--record=w.mkv"};
    if (c.How == End::Frames) argv.push_back("--frames=60");
    ChildProcess child(argv, dir.Path());
    ChildExit r;
    if (c.How == End::Frames) {
      r = child.Wait(RunLimit);
    } else {
      const WindowId window = ShownWindow(child);
      ASSERT_NE(window, 0u);
      std::this_thread::sleep_until(child.Started() + InFlight);
      const auto sent = SteadyClock::now();
      switch (c.How) {
        case End::Esc: ASSERT_TRUE(TypeKeys(window, {"Escape"})); break;
        case End::CloseWindow: ASSERT_TRUE(RequestClose(window)); break;
        case End::Interrupt: kill(child.Pid(), SIGINT); break;
        case End::Terminate: kill(child.Pid(), SIGTERM); break;
        case End::HangUp: kill(child.Pid(), SIGHUP); break;
        case End::Frames: break;
      }
      r = child.Wait(RunLimit, sent);
      EXPECT_LT(r.SecondsToExit, PromptEndSeconds);
    }
    switch (c.How) {
      case End::Interrupt: EXPECT_EQ(r.ExitCode, 255) << r.Stderr; break;
      case End::Terminate: EXPECT_EQ(r.Signal, SIGTERM) << r.Stderr; break;
      case End::HangUp: EXPECT_EQ(r.Signal, SIGHUP) << r.Stderr; break;
      default: ExpectCreditsAndSuccess(r); break;
    }
    const std::vector<std::string> frames = FrameHashes(dir.File("w.mkv"));
    EXPECT_NE(Probe(dir.File("w.mkv"), "nb_read_frames")
                  .find("nb_read_frames=" + std::to_string(frames.size())),
              std::string::npos);
    if (c.How == End::Frames) {
      EXPECT_EQ(frames.size(), 127u + 60u);
    } else {
      // In flight by then: the wait screen's refreshes and some of the flight.
      EXPECT_GT(frames.size(), 127u + 20u);
    }
    // From the very first refresh, the frames the same run has without a
    // window.
    EXPECT_EQ(FoundAt(frames, reference), 0);
    // The recording is not removed as an unfinished file, and nothing else
    // is left.
    std::vector<std::string> names = ListDirectory(dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"julia.8rw", "w.mkv"}));
  }
}

struct CaptureCase {
  const char* Name;
  std::vector<std::string> Options;
  std::string Extension;
};

// Shift+F12 records into the first free juliascape-NNNN: an .mp4 to share
// (H.264 at 1440x1080) unless --capture=mkv asks for the lossless .mkv,
// whose frames are the run's own.
TEST(Recording, ShiftF12StartsAndStopsANumberedRecording) {
  SKIP_WITHOUT_DISPLAY();
  const CaptureCase cases[] = {{"by default", {}, ".mp4"},
                               {"--capture=mkv", {"--capture=mkv"}, ".mkv"}};
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDirectory dir;
    const std::string taken = "juliascape-0001" + c.Extension;
    const std::string name = "juliascape-0002" + c.Extension;
    WriteFileBytes(dir.Path() + "/" + taken, {1, 2, 3});  // taken: never replaced
    std::vector<std::string> argv{JuliascapePath, Clock};
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    ChildProcess child(argv, dir.Path());
    const WindowId window = ShownWindow(child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_until(child.Started() + InFlight);
    ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
    ASSERT_TRUE(child.WaitForStderr("recording " + name + "\n", WindowLimit));
    EXPECT_NE(WindowTitle(window).find("recording " + name), std::string::npos)
        << WindowTitle(window);
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(TypeKeys(window, {"Escape"}));
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.ExitCode, 0);

    EXPECT_EQ(ReadFileBytes(dir.Path() + "/" + taken), (std::vector<uint8_t>{1, 2, 3}));
    const std::string video = dir.Path() + "/" + name;
    const std::vector<std::string> frames = FrameHashes(video);
    if (c.Extension == ".mkv") {
      // About a second of refreshes, each of them a frame of the run.
      EXPECT_GT(frames.size(), 40u);
      EXPECT_LT(frames.size(), 140u);
      EXPECT_GT(FoundAt(frames, LongHeadlessRun()), 127);
    } else {
      EXPECT_FALSE(frames.empty());
      const std::string probe = Probe(video, "codec_name,width,height");
      for (const char* want : {"codec_name=h264", "width=1440", "height=1080"})
        EXPECT_NE(probe.find(want), std::string::npos) << want << " in\n" << probe;
    }
    std::istringstream lines(WithoutProgress(r.Stderr));
    std::string started, stopped, rest;
    std::getline(lines, started);
    std::getline(lines, stopped);
    std::getline(lines, rest, '\0');
    EXPECT_EQ(started, "juliascape: recording " + name);
    EXPECT_EQ(stopped,
              "juliascape: recorded " + name + " (" + std::to_string(frames.size()) + " frames)");
    EXPECT_EQ(rest, "");
  }
}

// Shift+F12 while --record's file is being recorded starts nothing and
// says so, and the file holds the run to its end: every frame of it, as
// the same run has without a window.
TEST(Recording, ShiftF12DuringARecordStartsNothing) {
  SKIP_WITHOUT_DISPLAY();
  constexpr uint32_t Frames = 400;
  TempDirectory dir;
  ChildProcess child(
      {JuliascapePath, Clock, "--record=w.mkv", "--frames=" + std::to_string(Frames)}, dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
  const std::string notice = "already recording w.mkv (--record)";
  ASSERT_TRUE(child.WaitForStderr(notice, WindowLimit));
  EXPECT_NE(WindowTitle(window).find(notice), std::string::npos) << WindowTitle(window);
  ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));  // and again: still nothing
  ChildExit r = child.Wait(RunLimit);
  r.Stderr = WithoutProgress(r.Stderr);
  ExpectCreditsAndSuccess(r, "juliascape: " + notice + "\njuliascape: " + notice + "\n");
  const std::vector<std::string> frames = FrameHashes(dir.File("w.mkv"));
  const std::vector<std::string>& reference = LongHeadlessRun();
  ASSERT_EQ(frames.size(), 127u + Frames);
  EXPECT_TRUE(std::equal(frames.begin(), frames.end(), reference.begin()));
  std::vector<std::string> names = ListDirectory(dir.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"julia.8rw", "w.mkv"}));
}

TEST(Recording, KeysTypedByAScriptGiveTheSameFramesInTheWindowAndHeadless) {
  SKIP_WITHOUT_DISPLAY();
  const std::string keys = "--keys=a@20,left@25,left@25,2@40,UP@50,comma@55,esc@90";
  const std::vector<std::string> headless = HeadlessHashes({keys});
  ASSERT_EQ(headless.size(), 127u + 90u);
  TempDirectory dir;
  ChildProcess child({JuliascapePath, Clock, keys, "--record=w.mkv"}, dir.Path());
  ExpectCreditsAndSuccess(child.Wait(RunLimit));
  EXPECT_EQ(FrameHashes(dir.File("w.mkv")), headless);
  // The keys took effect: the autopilot's flight goes another way.
  const std::vector<std::string>& untouched = LongHeadlessRun();
  EXPECT_TRUE(std::equal(headless.begin(), headless.begin() + 127 + 20, untouched.begin()));
  EXPECT_NE(headless[127 + 60], untouched[127 + 60]);
}

// The frames of the --headless program are the refreshes of the scripted
// host, each picture in its palette as the retrace began.
TEST(Recording, HeadlessFramesAreTheScriptedHostsRefreshes) {
  TempDirectory dir;
  ChildProcess child({JuliascapePath, "--headless", Clock, "--frames=30", "--record=h.mkv"},
                     dir.Path());
  ExpectCreditsAndSuccess(child.Wait(RunLimit));
  const std::string raw = dir.File("h.rgb");
  const ChildExit decode = RunCommand({"ffmpeg", "-v", "error", "-i", dir.File("h.mkv"), "-f",
                                       "rawvideo", "-pix_fmt", "rgb24", raw},
                                      ToolLimit);
  ASSERT_EQ(decode.ExitCode, 0) << decode.Stderr;
  const std::vector<uint8_t> frames = ReadFileBytes(raw);

  const std::string expected = dir.File("expected.rgb");
  HostScript script;
  script.Time = {12, 0, 0, 0};
  script.EscAfterFrames = 30;
  script.WorkingDirectory = dir.Path();
  script.OnRetrace = [expected](uint32_t retrace) {
    FILE* out = std::fopen(expected.c_str(), retrace == 1 ? "wb" : "ab");
    for (size_t i = 0; i < ScreenPixels; ++i) {  // the picture, not the rest of the 64 KB
      const DacLevels& c = ScriptedCurrentLog().Palette[VgaScreen[i]];
      const uint8_t rgb[3] = {DacLevelTo8Bit(c.Red), DacLevelTo8Bit(c.Green),
                              DacLevelTo8Bit(c.Blue)};
      std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
  };
  const HostLog log = RunJuliascape(script);
  ASSERT_EQ(log.ExitCode, 0);
  const std::vector<uint8_t> refreshes = ReadFileBytes(expected);
  EXPECT_EQ(refreshes.size(), size_t{log.Retraces} * ScreenPixels * 3);
  EXPECT_EQ(frames.size(), refreshes.size());
  EXPECT_TRUE(frames == refreshes) << "a decoded frame differs from its refresh";
}

TEST(Recording, Mp4IsH264At1440x1080AtTheRefreshRate) {
  TempDirectory dir;
  ChildProcess child({JuliascapePath, "--headless", Clock, "--frames=20", "--record=s.mp4"},
                     dir.Path());
  ExpectCreditsAndSuccess(child.Wait(RunLimit));
  const std::string probe =
      Probe(dir.File("s.mp4"),
            "codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,pix_fmt,"
            "nb_read_frames");
  for (const char* want : {"codec_name=h264", "width=1440", "height=1080",
                           "sample_aspect_ratio=1:1", "display_aspect_ratio=4:3",
                           "r_frame_rate=125875/1796", "pix_fmt=yuv420p", "nb_read_frames=147"})
    EXPECT_NE(probe.find(want), std::string::npos) << want << " in\n" << probe;
}

// The window's .mp4: the retrace never waits for x264, which runs on the
// recorder's threads behind it, and every refresh is in the file.
TEST(Recording, AWindowMp4HoldsEveryRefresh) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child({JuliascapePath, Clock, "--frames=300", "--record=w.mp4"}, dir.Path());
  const ChildExit r = child.Wait(RunLimit * 2);
  ExpectCreditsAndSuccess(r);
  EXPECT_EQ(FrameHashes(dir.File("w.mp4")).size(), 127u + 300u);
  EXPECT_EQ(ListDirectory(dir.Path()).size(), 2u);  // w.mp4 and julia.8rw
}

// A second fatal signal while the file is being finished (TERM twice, as
// an impatient user or a service manager sends it; HUP then TERM, as a
// logout does) is noted, not obeyed: the first ends the run once the file
// is whole, its trailer and index written.
TEST(Recording, ASecondSignalWhileFinishingLeavesACompleteFile) {
  struct Case {
    const char* Name;
    bool Window;
    int First, Second;
  };
  const Case cases[] = {{"headless, TERM twice", false, SIGTERM, SIGTERM},
                        {"headless, HUP then TERM", false, SIGHUP, SIGTERM},
                        {"window, TERM twice", true, SIGTERM, SIGTERM},
                        {"window, HUP then TERM", true, SIGHUP, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Window && !HaveDisplay()) continue;
    TempDirectory dir;
    std::vector<std::string> argv{JuliascapePath, Clock, "--record=s.mp4"};
    if (!c.Window) {
      argv.push_back("--headless");
      argv.push_back("--frames=100000");
    }
    ChildProcess child(argv, dir.Path());
    if (c.Window) {
      ASSERT_NE(ShownWindow(child), 0u);
      std::this_thread::sleep_until(child.Started() + InFlight);
    } else {
      // Some hundreds of frames in: the file well under way.
      std::this_thread::sleep_until(child.Started() + 2s);
    }
    kill(child.Pid(), c.First);
    std::this_thread::sleep_for(50ms);
    kill(child.Pid(), c.Second);
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.Signal, c.First) << r.Stderr;
    const std::vector<uint8_t> file = ReadFileBytes(dir.File("s.mp4"));
    ASSERT_GT(file.size(), 16u);
    // The fragments' index ends the file: its last box, "mfro", is 16 bytes.
    EXPECT_EQ(std::string(file.end() - 12, file.end() - 8), "mfro");
    const std::vector<std::string> frames = FrameHashes(dir.File("s.mp4"));
    EXPECT_GT(frames.size(), 127u);
    EXPECT_NE(Probe(dir.File("s.mp4"), "nb_read_frames")
                  .find("nb_read_frames=" + std::to_string(frames.size())),
              std::string::npos);
  }
}

TEST(Recording, AFullDiskStopsTheRecordingWithOneLineAndTheFlightGoesOn) {
  // Room for a few hundred frames of the lossless form (12 KB each) beside
  // what is held ahead for the end while every core compresses.
  ScopedSmallFileSystem disk(8 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  TempDirectory dir;
  const std::string video = disk.Path() + "/full.mkv";
  ChildProcess child({JuliascapePath, "--headless", Clock, "--frames=3000", "--record=" + video},
                     dir.Path());
  const ChildExit r = child.Wait(RunLimit);
  if (r.ExitCode == 2)  // the room held ahead grows with the cores compressing at once
    GTEST_SKIP() << "8 MB is too little room to start on this many cores: " << r.Stderr;
  const std::string told = "juliascape: " + video + ": No space left on device: the recording ";
  EXPECT_EQ(r.Stderr.rfind(told, 0), 0u) << r.Stderr;
  EXPECT_EQ(std::count(r.Stderr.begin(), r.Stderr.end(), '\n'), 1) << r.Stderr;
  // The flight went on to its end; the status says the file does not hold it.
  ExpectCreditsAndExit(r, 1, r.Stderr);
  const std::vector<std::string> frames = FrameHashes(video);
  EXPECT_GT(frames.size(), 127u + 50u);
  ASSERT_LT(frames.size(), LongHeadlessRun().size());
  EXPECT_EQ(FoundAt(frames, LongHeadlessRun()), 0);
}

// A run killed outright (SIGKILL, a crash, a power cut's end of the
// process) cannot finish its file, but the file is written a whole cluster
// or fragment at a time: killed at any moment, it decodes without an
// error, up to the last unit. Every frame the program had given to the
// muxer by a frame statistics line before the kill is in it, but for the
// open unit: the .mkv's one frame, the .mp4's half second.
// The frames given to the muxer by the last frame statistics line, or -1.
long long WrittenSoFar(const std::string& said) {
  const auto at = said.rfind(", recording ");
  long long handed = 0, written = -1;
  if (at == std::string::npos ||
      std::sscanf(said.c_str() + at, ", recording %lld handed over, %lld written", &handed,
                  &written) != 2)
    return -1;
  return written;
}

TEST(Recording, AKilledRunLeavesAFileThatDecodesCleanToItsLastUnit) {
  for (const char* name : {"killed.mkv", "killed.mp4"}) {
    const bool lossless = std::string(name) == "killed.mkv";
    // A line a second, the first at the first retrace. The .mkv is made
    // some 10000 frames a second here, the .mp4 some 200: the .mkv is
    // killed at moments 15 ms apart from 20 ms after the first line, the
    // .mp4 at moments 50 ms apart after the second. The runs of a batch go
    // at once (each .mp4's x264 holds some 150 MB).
    const size_t lines = lossless ? 1 : 2;
    const auto apart = std::chrono::milliseconds(lossless ? 15 : 50);
    const auto first = std::chrono::milliseconds(lossless ? 20 : 0);
    const int batch = lossless ? 10 : 5;
    for (int from = 0; from < 10; from += batch) {
      std::vector<std::unique_ptr<TempDirectory>> dirs;
      std::vector<std::unique_ptr<ChildProcess>> children;
      for (int i = 0; i < batch; ++i) {
        dirs.push_back(std::make_unique<TempDirectory>());
        children.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"env", "SCAPE_FRAME_STATS=1", JuliascapePath, "--headless",
                                     Clock, "--frames=100000", std::string("--record=") + name},
            dirs.back()->Path()));
      }
      std::vector<std::string> told(batch);
      for (int i = 0; i < batch; ++i) {
        ChildProcess& child = *children[static_cast<size_t>(i)];
        // Past a whole unit in the file, however slow the machine: the
        // lines are waited for until the muxer has been given more frames
        // than one unit holds.
        size_t waited = lines;
        ASSERT_TRUE(child.WaitForStderrLines(waited, RunLimit));
        while (WrittenSoFar(child.StderrSoFar()) < (lossless ? 2 : 37))
          ASSERT_TRUE(child.WaitForStderrLines(++waited, RunLimit)) << child.StderrSoFar();
        std::this_thread::sleep_for(first + apart * (from + i));
        told[static_cast<size_t>(i)] = child.StderrSoFar();
        kill(child.Pid(), SIGKILL);
      }
      for (int i = 0; i < batch; ++i) {
        SCOPED_TRACE(std::string(name) + ", moment " + std::to_string(from + i));
        children[static_cast<size_t>(i)]->Wait(RunLimit);
        const long long written = WrittenSoFar(told[static_cast<size_t>(i)]);
        const std::string video = dirs[static_cast<size_t>(i)]->File(name);
        if (!lossless) {
          // Decoded as a player does, and its frames counted without decoding.
          const ChildExit decoded =
              RunCommand({"ffmpeg", "-v", "error", "-i", video, "-f", "null", "-"}, ToolLimit);
          EXPECT_EQ(decoded.ExitCode, 0);
          EXPECT_EQ(decoded.Stderr, "");
          const ChildExit probe =
              RunCommand({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", video},
                         ToolLimit);
          long long packets = -1;
          ASSERT_EQ(std::sscanf(probe.Stdout.c_str(), "%lld", &packets), 1) << probe.Stdout;
          EXPECT_GE(packets, written - 36);
          continue;
        }
        const std::vector<std::string> frames = FrameHashes(video);
        EXPECT_GE(static_cast<long long>(frames.size()), written - 1);
        {
          const size_t compared = std::min(frames.size(), LongHeadlessRun().size());
          const std::vector<std::string> start(frames.begin(), frames.begin() + compared);
          EXPECT_EQ(FoundAt(start, LongHeadlessRun()), 0);
        }
      }
    }
  }
}

// The file-size limit (ulimit -f) stops a recording as a full disk does:
// one line, and the file it leaves is whole and within the limit.
TEST(Recording, TheFileSizeLimitStopsTheRecordingAsAFullDiskDoes) {
  constexpr long Limit = 24 << 20;
  for (const char* name : {"limited.mp4", "limited.mkv"}) {
    SCOPED_TRACE(name);
    TempDirectory dir;
    ChildProcess child({"prlimit", "--fsize=" + std::to_string(Limit), JuliascapePath, "--headless",
                        Clock, "--frames=20000", std::string("--record=") + name},
                       dir.Path());
    const ChildExit r = child.Wait(RunLimit * 4);
    const std::string told =
        std::string("juliascape: ") + name + ": File too large: the recording ";
    EXPECT_EQ(r.Stderr.rfind(told, 0), 0u) << r.Stderr;
    EXPECT_NE(r.Stdout.find("Quindravolette"), std::string::npos);  // the flight went on
    EXPECT_EQ(r.ExitCode, 1);                                       // and the file does not hold it
    const std::vector<uint8_t> file = ReadFileBytes(dir.File(name));
    EXPECT_LE(file.size(), static_cast<size_t>(Limit));
    EXPECT_GT(FrameHashes(dir.File(name)).size(), 127u + 50u);
  }
}

// argv started by a shell that first limits the size of any file the
// program writes (ulimit -f, in blocks of 512 bytes), as a user's would.
std::vector<std::string> UnderFileSizeLimit(int blocks, std::vector<std::string> argv) {
  argv.insert(argv.begin(),
              {"sh", "-c", "ulimit -f " + std::to_string(blocks) + "\nexec \"$@\"", "sh"});
  return argv;
}

// 8 MB: beyond the room the lossless form holds for its end (4 to 5 MB,
// with the threads compressing at once), a few hundred frames, so that a
// recording stops by itself within seconds of its start.
constexpr int SmallFileLimit = 16384;

// The line a recording that reached the file-size limit ends with.
std::string FileTooLarge(const std::string& name) {
  return "juliascape: " + name + ": File too large: the recording stopped after ";
}

// A --record file that stopped by itself does not hold the run: the run
// goes on to its end, and however it ends the program prints the credits
// and exits with status 1, the one line on standard error saying how far
// the file goes.
TEST(Recording, ARecordThatStoppedByItselfMakesTheExitStatusOne) {
  const EndCase cases[] = {
      {"--frames", End::Frames}, {"Esc", End::Esc}, {"window closed", End::CloseWindow}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.How != End::Frames && !HaveDisplay()) continue;
    TempDirectory dir;
    std::vector<std::string> argv{JuliascapePath, Clock, "--record=w.mkv"};
    if (c.How == End::Frames) argv.insert(argv.end(), {"--headless", "--frames=1000"});
    ChildProcess child(UnderFileSizeLimit(SmallFileLimit, argv), dir.Path());
    if (c.How != End::Frames) {
      const WindowId window = ShownWindow(child);
      ASSERT_NE(window, 0u);
      ASSERT_TRUE(child.WaitForStderr(FileTooLarge("w.mkv"), RunLimit));
      std::this_thread::sleep_until(child.Started() + InFlight);
      ASSERT_TRUE(c.How == End::Esc ? TypeKeys(window, {"Escape"}) : RequestClose(window));
    }
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.Stderr.rfind(FileTooLarge("w.mkv"), 0), 0u) << r.Stderr;
    EXPECT_EQ(std::count(r.Stderr.begin(), r.Stderr.end(), '\n'), 1) << r.Stderr;
    ExpectCreditsAndExit(r, 1, r.Stderr);
    // What the file holds is the start of the run.
    const std::vector<std::string> frames = FrameHashes(dir.File("w.mkv"));
    EXPECT_GT(frames.size(), 127u);
    EXPECT_EQ(FoundAt(frames, LongHeadlessRun()), 0);
  }
}

// A recording of Shift+F12's that stops by itself is told, and the run
// ends as ever: its status is the run's, not the recording's.
TEST(Recording, AShiftF12RecordingThatStoppedLeavesTheExitStatusAlone) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ChildProcess child(UnderFileSizeLimit(SmallFileLimit, {JuliascapePath, Clock, "--capture=mkv"}),
                     dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_until(child.Started() + InFlight);
  ASSERT_TRUE(TypeKeys(window, {"shift+F12"}));
  const std::string name = "juliascape-0001.mkv";
  ASSERT_TRUE(child.WaitForStderr(FileTooLarge(name), RunLimit));
  ASSERT_TRUE(TypeKeys(window, {"Escape"}));
  const ChildExit r = child.Wait(RunLimit);
  const std::string started = "juliascape: recording " + name + "\n";
  EXPECT_EQ(r.Stderr.rfind(started + FileTooLarge(name), 0), 0u) << r.Stderr;
  EXPECT_EQ(std::count(r.Stderr.begin(), r.Stderr.end(), '\n'), 2) << r.Stderr;
  ExpectCreditsAndSuccess(r, r.Stderr);
}

// --record's name is relative to the directory the program is started in,
// as every tool's paths are, whatever --directory says (that is where
// julia.8rw and the screenshots go); the lines name the file as given.
TEST(Recording, RecordIsRelativeToTheCurrentDirectoryNotToDirectory) {
  TempDirectory dir;
  const std::string files = dir.File("files");
  std::filesystem::create_directories(dir.File("sub"));
  std::filesystem::create_directories(files);
  for (const char* name : {"rel.mkv", "rel.mp4", "sub/rel.mkv", "./sub/../rel2.mkv"}) {
    SCOPED_TRACE(name);
    const std::string record = std::string("--record=") + name;
    ChildProcess child(
        {JuliascapePath, "--headless", Clock, "--frames=5", "--directory=files", record},
        dir.Path());
    ChildExit r = child.Wait(RunLimit);
    r.Stderr = WithoutProgress(r.Stderr);
    ExpectCreditsAndSuccess(r);
    EXPECT_EQ(FrameHashes(dir.Path() + "/" + name).size(), 127u + 5u);
    EXPECT_EQ(ListDirectory(files), std::vector<std::string>{"julia.8rw"});
  }
  // An existing file there is told by the name given, and refused.
  ChildProcess child(
      {JuliascapePath, "--headless", "--frames=5", "--directory=files", "--record=rel.mkv"},
      dir.Path());
  const ChildExit r = child.Wait(RunLimit);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Stderr, "juliascape: rel.mkv: File exists\nTry 'juliascape --help'.\n");
  EXPECT_EQ(ListDirectory(files), std::vector<std::string>{"julia.8rw"});
}

struct RefusalCase {
  const char* Name;
  std::vector<std::string> Options;
  const char* Line;  // the first of the two lines on standard error
};

TEST(Recording, ARecordingThatCannotStartIsABadOptionAndWritesNothing) {
  const RefusalCase cases[] = {
      {"an existing file", {"--record=taken.mkv"}, "juliascape: taken.mkv: File exists"},
      {"an unknown extension",
       {"--record=film.avi"},
       "juliascape: film.avi: not a video file name (it must end in .mkv or .mp4)"},
      {"a directory that is not there",
       {"--record=gone/film.mkv"},
       "juliascape: gone/film.mkv: No such file or directory"},
      {"--headless with nothing to end it",
       {"--headless", "--keys=a@10"},
       "juliascape: '--headless' needs '--frames=N', or Esc in '--keys', to end"},
      {"a key script without a frame",
       {"--keys=a"},
       "juliascape: invalid argument 'a' for '--keys': expected KEY@FRAME, ... (such as "
       "a@200,1@900), not 'a'"},
      {"a key nobody knows",
       {"--keys=escape@3"},
       "juliascape: invalid argument 'escape@3' for '--keys': expected KEY@FRAME, ... (such as "
       "a@200,1@900), not 'escape@3'"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDirectory dir;
    WriteFileBytes(dir.File("taken.mkv"), {7});
    std::vector<std::string> argv{JuliascapePath, "--headless", "--frames=5"};
    if (c.Options[0] == "--headless") argv.resize(1);
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    ChildProcess child(argv, dir.Path());
    const ChildExit r = child.Wait(RunLimit);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stderr, std::string(c.Line) + "\nTry 'juliascape --help'.\n");
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"taken.mkv"});
    EXPECT_EQ(ReadFileBytes(dir.File("taken.mkv")), std::vector<uint8_t>{7});
  }
}

}  // namespace
