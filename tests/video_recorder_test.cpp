// Recordings, read back as a player reads them: every frame against the
// picture and palette of its refresh in a scripted run, the stamps, the
// files' form, and the faults (a name taken, a directory that cannot be
// written, a full disk, each way a run ends).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "host/pc/beam_palette.h"
#include "host/picture/composed_scaling.h"
#include "host/picture/picture_scaling.h"
#include "host/recorder/recorder_module.h"
#include "host/recorder/recording_file.h"
#include "host/recorder/video_recorder.h"
#include "test_support.h"
#include "video_reader.h"

namespace {

// A fresh directory, removed with what it holds at the end of the scope
// (recordings and their reference frames are tens of megabytes).
struct ScratchDirectory {
  std::string Path = MakeTempDirectory();
  ~ScratchDirectory() { std::filesystem::remove_all(Path); }
};

struct Refresh {
  std::vector<uint8_t> Screen;  // 64000 index bytes
  DacPalette Palette;
};

constexpr size_t RefreshBytes = ScreenPixels + sizeof(DacPalette);

// A whole juliascape run on the scripted host. Each refresh's picture and
// palette, as the retrace begins, goes to refreshes.raw in dir and, when a
// video name is given, to a recording started before the run and finished
// as the run ends (in ExitProgram, as a host does).
struct RecordedRun {
  HostLog Log;
  std::vector<Refresh> Refreshes;
  std::string Failure;  // the recorder's, as the run ended
};

RecordedRun RunAndRecord(HostScript script, const std::string& dir, const std::string& video,
                         int threads = 2) {
  const std::string raw = dir + "/refreshes.raw";
  const std::string failure_file = dir + "/failure.txt";
  struct ChildState {
    FILE* Raw = nullptr;
    std::unique_ptr<VideoRecorder> Recorder;
  } state;  // the child's copy is the one used
  script.WorkingDirectory = dir;
  script.RetraceLimit = std::min<uint32_t>(script.RetraceLimit, 5000);
  script.EventLimit = 0;
  script.OnRetrace = [&state](uint32_t) {
    std::fwrite(VgaScreen, 1, ScreenPixels, state.Raw);
    std::fwrite(ScriptedCurrentLog().Palette.data(), 1, sizeof(DacPalette), state.Raw);
    if (state.Recorder) state.Recorder->AddFrame(VgaScreen, ScriptedCurrentLog().Palette);
  };
  script.OnExit = [&state, failure_file](int) {
    std::fclose(state.Raw);
    std::string failure = "no recorder";
    if (state.Recorder) {
      state.Recorder->Finish();
      failure = state.Recorder->Failure();
    }
    WriteFileBytes(failure_file, std::vector<uint8_t>(failure.begin(), failure.end()));
  };
  RecordedRun run;
  run.Log = RunScripted(script, [&state, raw, video, threads] {
    state.Raw = std::fopen(raw.c_str(), "wb");
    if (!video.empty()) {
      std::string failure;
      state.Recorder = VideoRecorder::Start(video, RecorderSettings{threads}, failure);
      if (!state.Recorder) ConsoleWriteErrorLine(failure.c_str());
    }
    RunProgram(GenerateJuliaMap);
  });
  const std::vector<uint8_t> bytes = ReadFileBytes(raw);
  for (size_t at = 0; at + RefreshBytes <= bytes.size(); at += RefreshBytes) {
    Refresh r;
    r.Screen.assign(bytes.begin() + at, bytes.begin() + at + ScreenPixels);
    std::memcpy(r.Palette.data(), bytes.data() + at + ScreenPixels, sizeof(DacPalette));
    run.Refreshes.push_back(std::move(r));
  }
  const std::vector<uint8_t> failure = ReadFileBytes(failure_file);
  run.Failure.assign(failure.begin(), failure.end());
  return run;
}

// A flight that changes what the frames show and their palettes: the
// timing colours (entry 0 rewritten during each frame), layers off and on.
HostScript BusyFlight(uint32_t flight_frames) {
  HostScript script;
  constexpr uint32_t F = FirstFlightRetrace;
  script.Keys = {{F + 10, 'i'}, {F + 30, '2'}, {F + 50, '2'},          {F + 60, '1'},
                 {F + 70, '1'}, {F + 90, 'i'}, {F + flight_frames, 27}};
  return script;
}

// The refresh as the window shows it: each pixel in its 8-bit colour.
std::vector<uint32_t> Shown(const Refresh& r) {
  std::vector<uint32_t> words(ScreenPixels);
  for (size_t i = 0; i < words.size(); ++i) words[i] = ColourWord(r.Palette[r.Screen[i]]);
  return words;
}

// Frame n's stamp in whole milliseconds: n x 1796 / 125875 s rounded to the
// nearest (n x 14368 / 1007 ms; no n falls half-way, as 2 x 14368 x n is
// even and 1007 odd).
int64_t MillisecondsOfFrame(int64_t n) { return (2 * n * 14368 + 1007) / (2 * 1007); }

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = double((a[i] >> shift) & 255) - double((b[i] >> shift) & 255);
      sum += d * d;
    }
  const double mse = sum / (3.0 * static_cast<double>(a.size()));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ffprobe's fields of the first video stream, as key=value lines.
std::map<std::string, std::string> Probe(const std::string& path) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=codec_name,profile,pix_fmt,width,height,sample_aspect_ratio,display_aspect_ratio,"
      "r_frame_rate,avg_frame_rate,time_base,duration_ts,nb_read_packets,color_space,color_range "
      "-of default=noprint_wrappers=1 '" +
      path + "'";
  std::map<std::string, std::string> fields;
  if (FILE* out = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      const auto eq = s.find('=');
      if (eq != std::string::npos) fields[s.substr(0, eq)] = s.substr(eq + 1);
    }
    pclose(out);
  }
  return fields;
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> TopLevelBoxes(const std::vector<uint8_t>& file) {
  std::vector<std::string> boxes;
  for (size_t at = 0; at + 8 <= file.size();) {
    uint64_t size = uint64_t{file[at]} << 24 | uint64_t{file[at + 1]} << 16 |
                    uint64_t{file[at + 2]} << 8 | file[at + 3];
    boxes.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (size == 1 && at + 16 <= file.size()) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = size << 8 | file[at + 8 + i];
    }
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// What `ffmpeg -v error` says decoding the whole file: "" for a clean one.
std::string FfmpegErrors(const std::string& path) {
  std::string said;
  if (FILE* out =
          popen(("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, out)) said += line;
    pclose(out);
  }
  return said;
}

// Frames of a real flight, for the tests that feed a recorder directly.
const std::vector<Refresh>& FlightRefreshes() {
  static const std::vector<Refresh> refreshes = [] {
    const ScratchDirectory scratch;
    const std::string& dir = scratch.Path;
    return RunAndRecord(BusyFlight(400), dir, "").Refreshes;
  }();
  return refreshes;
}

int64_t FreeBytes(const std::string& path) {
  struct statvfs fs {};
  statvfs(path.c_str(), &fs);
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

}  // namespace

TEST(VideoFormat, FollowsTheExtensionInAnyCase) {
  const struct {
    const char* Name;
    std::optional<VideoFormat> Format;
  } cases[] = {
      {"run.mkv", VideoFormat::Lossless},
      {"RUN.MKV", VideoFormat::Lossless},
      {"a/b/run.Mp4", VideoFormat::Sharing},
      {"run.mkv.part", std::nullopt},
      {"run.avi", std::nullopt},
      {"run", std::nullopt},
      {"dir.mkv/run", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VideoFormatOfName(c.Name), c.Format) << c.Name;
}

// Every frame, decoded, is its refresh's picture in its palette, byte for
// byte, stamped at its refresh's time: from the first fade step through a
// flight with the timing colours and the layers switched, on one
// compression thread and on several (frames done out of order must still
// be stored in order).
TEST(VideoRecorder, LosslessFramesAreTheRefreshesInTheirPalettes) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const ScratchDirectory scratch;
    const std::string& dir = scratch.Path;
    const std::string video = dir + "/run.mkv";
    const RecordedRun run = RunAndRecord(BusyFlight(200), dir, video, threads);
    ASSERT_EQ(run.Log.ExitCode, 0);
    EXPECT_EQ(run.Failure, "");
    ASSERT_EQ(run.Refreshes.size(), FirstFlightRetrace + 200);

    const DecodedVideo v = ReadVideo(video);
    ASSERT_TRUE(v.Opened);
    EXPECT_EQ(v.CodecName, "png");
    EXPECT_EQ(v.Width, 320);
    EXPECT_EQ(v.Height, 200);
    // 320 x 5 : 200 x 6 is 4 : 3.
    EXPECT_EQ(v.SampleAspectNum * 6, v.SampleAspectDen * 5);
    EXPECT_EQ(v.TimeBaseNum, 1);
    EXPECT_EQ(v.TimeBaseDen, 1000);
    EXPECT_NEAR(v.FrameRate, 125875.0 / 1796.0, 1e-4);
    EXPECT_TRUE(v.DurationKnown);  // the trailer was written
    EXPECT_EQ(v.DecodeErrors, 0);
    ASSERT_EQ(v.Pictures.size(), run.Refreshes.size());
    for (size_t n = 0; n < v.Pictures.size(); ++n) {
      ASSERT_EQ(v.Pictures[n], Shown(run.Refreshes[n])) << "frame " << n;
      ASSERT_EQ(v.Pts[n], MillisecondsOfFrame(static_cast<int64_t>(n))) << "frame " << n;
      ASSERT_TRUE(v.Key[n]);
    }
  }
}

// The .mp4: H.264 High, yuv420p, 1440 x 1080 in square pixels, the exact
// rate in its time scale, the index in front of the data, and pictures that
// are the sharp enlargement of the refreshes.
TEST(VideoRecorder, SharingFileIsH264At1440x1080AtTheRefreshRate) {
  const ScratchDirectory scratch;
  const std::string& dir = scratch.Path;
  const std::string video = dir + "/run.mp4";
  const RecordedRun run = RunAndRecord(BusyFlight(100), dir, video, 4);
  ASSERT_EQ(run.Log.ExitCode, 0);
  EXPECT_EQ(run.Failure, "");
  const size_t frames = run.Refreshes.size();
  ASSERT_EQ(frames, FirstFlightRetrace + 100);

  auto p = Probe(video);
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["profile"], "High");
  EXPECT_EQ(p["pix_fmt"], "yuv420p");
  EXPECT_EQ(p["width"], "1440");
  EXPECT_EQ(p["height"], "1080");
  EXPECT_EQ(p["sample_aspect_ratio"], "1:1");
  EXPECT_EQ(p["display_aspect_ratio"], "4:3");
  EXPECT_EQ(p["r_frame_rate"], "125875/1796");
  EXPECT_EQ(p["avg_frame_rate"], "125875/1796");
  EXPECT_EQ(p["time_base"], "1/125875");
  EXPECT_EQ(p["duration_ts"], std::to_string(frames * 1796));
  EXPECT_EQ(p["nb_read_packets"], std::to_string(frames));
  EXPECT_EQ(p["color_space"], "bt709");
  EXPECT_EQ(p["color_range"], "tv");

  // Fragmented: the index in front, then fragments of half a second at
  // most (36 frames), each a moof and its mdat, and the fragments' index
  // at the end. A browser can start playing before the end has loaded, and
  // a file cut after any fragment plays up to it.
  const std::vector<std::string> boxes = TopLevelBoxes(ReadFileBytes(video));
  ASSERT_GE(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "ftyp");
  EXPECT_EQ(boxes[1], "moov");
  EXPECT_EQ(boxes.back(), "mfra");
  const auto fragments = std::count(boxes.begin(), boxes.end(), "moof");
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "mdat"), fragments);
  EXPECT_GE(static_cast<size_t>(fragments), (frames + 35) / 36);
  EXPECT_EQ(FfmpegErrors(video), "");

  const std::vector<int> checked = {20, 100, static_cast<int>(frames) - 1};
  const DecodedVideo v = ReadVideo(
      video, [&](int n) { return std::find(checked.begin(), checked.end(), n) != checked.end(); });
  ASSERT_EQ(v.Pictures.size(), checked.size());
  SharpScaler scaler = PlanSharpScaler(LayOutPicture(1440, 1080));
  for (size_t i = 0; i < checked.size(); ++i) {
    const Refresh& r = run.Refreshes[static_cast<size_t>(checked[i])];
    const std::vector<uint32_t> picture = Shown(r);
    std::vector<uint32_t> expected(1440 * 1080);
    std::array<uint32_t, 200> border;
    border.fill(ColourWord(r.Palette[0]));
    DrawScaledOutput(scaler, picture.data(), border[0], border[0], border.data(), expected.data(),
                     1440, 1440, 1080);
    EXPECT_GT(Psnr(v.Pictures[i], expected), 32.0) << "frame " << checked[i];
  }
}

TEST(VideoRecorder, NeverReplacesAFile) {
  const ScratchDirectory scratch;
  const std::string& dir = scratch.Path;
  const std::vector<uint8_t> earlier = {'k', 'e', 'e', 'p'};
  WriteFileBytes(dir + "/taken.mkv", earlier);
  ASSERT_EQ(symlink("nowhere.mkv", (dir + "/link.mkv").c_str()), 0);

  for (const char* name : {"/taken.mkv", "/link.mkv"}) {
    std::string failure;
    EXPECT_EQ(VideoRecorder::Start(dir + name, {}, failure), nullptr);
    EXPECT_EQ(failure, dir + name + ": File exists");
  }
  EXPECT_EQ(ReadFileBytes(dir + "/taken.mkv"), earlier);
  struct stat st {};
  EXPECT_NE(lstat((dir + "/nowhere.mkv").c_str(), &st), 0);  // the link was not followed

  // The numbered names skip what is taken.
  WriteFileBytes(dir + "/juliascape-0001.mkv", earlier);
  std::string failure;
  auto recorder =
      VideoRecorder::StartNumbered(dir + "/juliascape", VideoFormat::Lossless, {}, failure);
  ASSERT_NE(recorder, nullptr) << failure;
  EXPECT_EQ(recorder->Name(), dir + "/juliascape-0002.mkv");
  EXPECT_TRUE(recorder->Finish());
  EXPECT_EQ(ReadFileBytes(dir + "/juliascape-0001.mkv"), earlier);
}

// Made at a path of the caller's (the name made absolute, for a program
// that changes its directory), a recording is that path's file, to its end
// (the .mp4's last pass reads it back), while its lines and Name() keep
// the name as given.
TEST(VideoRecorder, AtAPathTheLinesKeepTheNameGiven) {
  const ScratchDirectory scratch, current;
  const ScopedWorkingDirectory in(current.Path);
  const std::vector<uint8_t> screen(ScreenPixels, 7);
  for (const char* extension : {".mkv", ".mp4"}) {
    SCOPED_TRACE(extension);
    const std::string name = std::string("given") + extension;
    const std::string path = scratch.Path + "/made" + extension;
    std::string failure;
    auto recorder = VideoRecorder::Start(name, {}, failure, path);
    ASSERT_NE(recorder, nullptr) << failure;
    EXPECT_EQ(recorder->Name(), name);
    for (int frame = 0; frame < 10; ++frame) EXPECT_TRUE(recorder->AddFrame(screen.data(), {}));
    EXPECT_TRUE(recorder->Finish()) << recorder->Failure();
    const DecodedVideo video = ReadVideo(path, [](int) { return false; });
    EXPECT_TRUE(video.Opened);
    EXPECT_EQ(video.Pts.size(), 10u);
    EXPECT_EQ(video.DecodeErrors, 0);
    EXPECT_EQ(VideoRecorder::Start(name, {}, failure, path), nullptr);
    EXPECT_EQ(failure, name + ": File exists");
  }
  EXPECT_EQ(ListDirectory(current.Path), std::vector<std::string>{});
}

// A recording that cannot start says why in one line and leaves no file.
TEST(VideoRecorder, AFailureToStartIsOneLineAndLeavesNothing) {
  ScopedSmallFileSystem read_only(1 << 20, true);
  ScopedSmallFileSystem tiny(256 << 10);  // less than the room a recording's end needs
  const ScratchDirectory scratch;
  const std::string& dir = scratch.Path;
  const ScratchDirectory locked_scratch;
  const std::string& locked = locked_scratch.Path;
  chmod(locked.c_str(), 0555);
  // The recorder's module is loaded here, by the user running the tests,
  // and the runs inherit it: the user nobody they run as below need not be
  // able to read the build tree (a private clone in a temporary folder).
  std::string loading;
  ASSERT_NE(LoadVideoEncoding(loading), nullptr) << loading;
  struct Case {
    std::string Directory, Name, Reason;
    bool AsNobody = false;
    bool NeedsMount = false;
  };
  const Case cases[] = {
      {dir, "run.avi", "not a video file name (it must end in .mkv or .mp4)"},
      {dir, "run", "not a video file name (it must end in .mkv or .mp4)"},
      {dir + "/missing", "run.mkv", "No such file or directory"},
      {locked, "run.mkv", "Permission denied", true},
      {locked, "run.mp4", "Permission denied", true},
      {read_only.Path(), "run.mkv", "Read-only file system", false, true},
      {tiny.Path(), "run.mkv", "No space left on device", false, true},
      {tiny.Path(), "run.mp4", "No space left on device", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Directory + "/" + c.Name);
    if (c.NeedsMount && !(read_only.Mounted() && tiny.Mounted())) {
      std::printf("(skipped %s: no tmpfs can be mounted here)\n", c.Reason.c_str());
      continue;
    }
    HostScript script;
    if (c.AsNobody && geteuid() == 0) script.RunAsUser = NobodyId;  // root could write anyway
    const std::string path = c.Directory + "/" + c.Name;
    const HostLog log = RunScripted(script, [&] {
      std::string failure;
      if (VideoRecorder::Start(path, {}, failure) == nullptr)
        ConsoleWriteErrorLine(failure.c_str());
    });
    ASSERT_EQ(log.ErrorConsole.size(), 1u);
    EXPECT_EQ(log.ErrorConsole[0], path + ": " + c.Reason);
    EXPECT_EQ(log.ErrorConsole[0].find('\n'), std::string::npos);
    if (c.Directory != dir + "/missing") {
      EXPECT_EQ(ListDirectory(c.Directory), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(ListDirectory(dir), std::vector<std::string>{});
  chmod(locked.c_str(), 0755);
}

// When the disk fills, the recording stops by itself while there is room
// for its end: it says so once, the file is finished and holds exactly the
// frames it names, and the caller's frames go on being taken (and dropped)
// without waiting.
TEST(VideoRecorder, AFullDiskStopsTheRecordingAndLeavesItPlayable) {
  const std::vector<Refresh>& refreshes = FlightRefreshes();
  ASSERT_GE(refreshes.size(), 500u);
  for (const char* name : {"run.mkv", "run.mp4"}) {
    SCOPED_TRACE(name);
    const bool lossless = std::string(name) == "run.mkv";
    // Room for the end and a few hundred frames.
    ScopedSmallFileSystem disk(lossless ? 10 << 20 : 24 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    const std::string video = disk.Path() + "/" + name;
    std::string failure;
    auto recorder = VideoRecorder::Start(video, RecorderSettings{2}, failure);
    ASSERT_NE(recorder, nullptr) << failure;
    size_t added = 0;
    bool stopped = false;
    for (int lap = 0; lap < 20 && !stopped; ++lap)
      for (const Refresh& r : refreshes) {
        if (!recorder->AddFrame(r.Screen.data(), r.Palette)) {
          stopped = true;
          break;
        }
        ++added;
      }
    ASSERT_TRUE(stopped) << "the disk never filled";
    EXPECT_FALSE(recorder->AddFrame(refreshes[0].Screen.data(), refreshes[0].Palette));
    EXPECT_FALSE(recorder->Finish());
    const std::string report = recorder->Failure();
    EXPECT_EQ(report.find('\n'), std::string::npos);
    EXPECT_EQ(report.rfind(video + ": No space left on device: the recording stopped after ", 0),
              0u)
        << report;
    EXPECT_NE(report.find("which the file holds"), std::string::npos) << report;

    const DecodedVideo v = ReadVideo(video, [&](int) { return lossless; });
    ASSERT_TRUE(v.Opened);
    EXPECT_TRUE(v.DurationKnown);  // finished: trailer and index written
    EXPECT_EQ(v.DecodeErrors, 0);
    ASSERT_GT(v.Pts.size(), 100u);
    EXPECT_LE(v.Pts.size(), added);
    EXPECT_NE(report.find("(" + std::to_string(v.Pts.size()) + " frames)"), std::string::npos)
        << report;
    for (size_t n = 0; n < v.Pictures.size(); ++n) {
      ASSERT_EQ(v.Pictures[n], Shown(refreshes[n % refreshes.size()])) << "frame " << n;
    }
    // The room held for the end is given back.
    EXPECT_GT(FreeBytes(disk.Path()), 1 << 20);
  }
}

// Every way a run ends passes ExitProgram, where the recording is finished:
// the file holds every refresh of the run, and its trailer.
TEST(VideoRecorder, EveryEndOfARunLeavesAFinishedFile) {
  struct Case {
    const char* What;
    HostScript Script;
    int ExitCode;
  };
  std::vector<Case> cases;
  cases.push_back({"Esc", BusyFlight(40), 0});
  {
    HostScript s;
    s.Keys = {{FirstFlightRetrace + 30, 0, false, true}};
    cases.push_back({"Ctrl+Break", s, 255});
  }
  {
    HostScript s;  // no keys: the flight goes on until the window closes
    s.RetraceLimit = FirstFlightRetrace + 50;
    cases.push_back({"window closed", s, 0});
  }
  {
    HostScript s;
    s.FailCreate = 5;  // a run-time error before the first refresh: no frames
    cases.push_back({"run-time error", s, 5});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const ScratchDirectory scratch;
    const std::string& dir = scratch.Path;
    const std::string video = dir + "/run.mkv";
    const RecordedRun run = RunAndRecord(c.Script, dir, video);
    EXPECT_EQ(run.Log.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Failure, "");
    EXPECT_EQ(run.Refreshes.size(), run.Log.Retraces);
    if (run.Refreshes.empty()) {
      // Nothing to hold: no file is left.
      EXPECT_EQ(ReadFileBytes(video).size(), 0u);
      EXPECT_EQ(access(video.c_str(), F_OK), -1);
      continue;
    }
    const DecodedVideo v = ReadVideo(video, [](int) { return false; });
    ASSERT_TRUE(v.Opened);
    EXPECT_TRUE(v.DurationKnown);
    EXPECT_EQ(v.Pts.size(), run.Refreshes.size());
  }
}

// A run killed outright cannot finish its recording. The file is written
// a whole cluster or fragment at a time, so it still decodes without an
// error, up to the last one: every frame the muxer had been given, but the
// open cluster (the .mkv's: the frame in it) or fragment (the .mp4's: half
// a second at most).
TEST(VideoRecorder, AKilledRunLeavesAFileThatPlaysToItsLastUnit) {
  const std::vector<Refresh>& refreshes = FlightRefreshes();
  for (const char* name : {"killed.mkv", "killed.mp4"}) {
    SCOPED_TRACE(name);
    const bool lossless = std::string(name) == "killed.mkv";
    const ScratchDirectory scratch;
    const std::string video = scratch.Path + "/" + name;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      std::string failure;
      auto recorder = VideoRecorder::Start(video, RecorderSettings{2}, failure);
      if (!recorder) _exit(1);
      for (const Refresh& r : refreshes) recorder->AddFrame(r.Screen.data(), r.Palette);
      // All but what x264 holds back (its threads' and look-ahead's frames)
      // given to the muxer: how many is told, then the kill waited for.
      const int64_t held_back = lossless ? 0 : 32;
      while (recorder->FramesWritten() < recorder->Frames() - held_back) usleep(1000);
      const int64_t written = recorder->FramesWritten();
      if (write(ready[1], &written, sizeof written) != sizeof written) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    int64_t written = 0;
    ASSERT_EQ(read(ready[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    EXPECT_EQ(FfmpegErrors(video), "");
    const DecodedVideo v = ReadVideo(video, [&](int) { return lossless; });
    ASSERT_TRUE(v.Opened);
    EXPECT_EQ(v.DecodeErrors, 0);
    EXPECT_GE(static_cast<int64_t>(v.Pts.size()), written - (lossless ? 1 : 36));
    EXPECT_LE(v.Pts.size(), refreshes.size());
    for (size_t n = 0; n < v.Pts.size(); ++n)
      ASSERT_EQ(v.Pts[n], static_cast<int64_t>(lossless ? MillisecondsOfFrame(n) : n * 1796))
          << "frame " << n;
    for (size_t n = 0; n < v.Pictures.size(); ++n)
      ASSERT_EQ(v.Pictures[n], Shown(refreshes[n])) << "frame " << n;
  }
}

// A caller that must keep its pace hands every frame over at once, however
// far behind the encoder is: here hundreds of frames in a few
// milliseconds, far more than the backlog's memory holds, so that the rest
// wait in its unnamed file. None is lost or out of order, and nothing is
// left beside the recording.
TEST(VideoRecorder, ACallerThatNeverWaitsLosesNoFrame) {
  const std::vector<Refresh>& refreshes = FlightRefreshes();
  const ScratchDirectory scratch;
  const std::string video = scratch.Path + "/paced.mkv";
  std::string failure;
  auto recorder = VideoRecorder::Start(video, RecorderSettings{1, true}, failure);
  ASSERT_NE(recorder, nullptr) << failure;
  constexpr int Laps = 3;
  for (int lap = 0; lap < Laps; ++lap)
    for (const Refresh& r : refreshes) ASSERT_TRUE(recorder->AddFrame(r.Screen.data(), r.Palette));
  EXPECT_EQ(recorder->Frames(), static_cast<int64_t>(Laps * refreshes.size()));
  ASSERT_TRUE(recorder->Finish()) << recorder->Failure();
  EXPECT_EQ(recorder->FramesWritten(), recorder->Frames());
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path)) {
    EXPECT_EQ(entry.path().filename(), "paced.mkv");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);

  const DecodedVideo v = ReadVideo(video);
  ASSERT_EQ(v.Pictures.size(), Laps * refreshes.size());
  for (size_t n = 0; n < v.Pictures.size(); ++n)
    ASSERT_EQ(v.Pictures[n], Shown(refreshes[n % refreshes.size()])) << "frame " << n;
}

// The room for a recording's end is held on the disk while it is written,
// without showing in the file's length, and given back when it is closed.
TEST(RecordingFile, HoldsRoomAheadAndGivesItBack) {
  ScopedSmallFileSystem disk(16 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  const int64_t empty = FreeBytes(disk.Path());
  RecordingFile file;
  ASSERT_EQ(file.Create(disk.Path() + "/a.mkv", 4 << 20), 0);
  EXPECT_LE(FreeBytes(disk.Path()), empty - (4 << 20));
  const std::vector<uint8_t> data(100000, 7);
  ASSERT_TRUE(file.Write(data.data(), data.size()));
  EXPECT_EQ(file.Size(), 100000);
  EXPECT_EQ(file.Committed(), 0);  // gathered until the unit is whole
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(file.Committed(), 100000);
  EXPECT_FALSE(file.RoomRunningOut());
  // More room than the disk has: the file says so, and writing goes on
  // into the room already held.
  file.KeepRoom(64 << 20);
  EXPECT_TRUE(file.Write(data.data(), data.size()));
  EXPECT_TRUE(file.Commit());
  EXPECT_TRUE(file.RoomRunningOut());
  EXPECT_EQ(file.RoomError(), ENOSPC);
  EXPECT_EQ(file.Seek(10, SEEK_SET), 10);
  EXPECT_TRUE(file.Write(data.data(), 5));
  EXPECT_EQ(file.Size(), 200000);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_GE(FreeBytes(disk.Path()), empty - 300000);
  EXPECT_EQ(ReadFileBytes(disk.Path() + "/a.mkv").size(), 200000u);
}

// The file-size limit (ulimit -f) is room too: a recording that would pass
// it stops while the room for its end is still below it (less the unit
// just written into that room), as at a full disk, and no write goes past
// it. What is committed is the bytes written,
// the commit mark put right.
TEST(RecordingFile, TheFileSizeLimitIsRoom) {
  const ScratchDirectory scratch;
  struct Case {
    const char* What;
    int64_t Limit, Room;
    int CreateError;
  };
  const Case cases[] = {
      {"room for the end past the limit", 1 << 20, 2 << 20, EFBIG},
      {"room for the end below it", 4 << 20, 1 << 20, 0},
  };
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write past it would say EFBIG
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    rlimit limit = before;
    limit.rlim_cur = static_cast<rlim_t>(c.Limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string name = scratch.Path + "/" + std::to_string(c.Limit) + ".mp4";
    RecordingFile file;
    const int created = file.Create(name, c.Room);
    if (created == 0) {
      file.SetCommitMark(7, 0x20);
      std::vector<uint8_t> unit(256 << 10);
      for (size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<uint8_t>(i * 7);
      int units = 0;
      while (!file.RoomRunningOut() && units < 100) {
        ASSERT_TRUE(file.Write(unit.data(), unit.size()));
        ASSERT_TRUE(file.Commit());
        ++units;
      }
      EXPECT_EQ(file.RoomError(), EFBIG);
      // The room was held before the last unit went, into it.
      EXPECT_LE(file.Committed() + c.Room, c.Limit + static_cast<int64_t>(unit.size()));
      EXPECT_GT(file.Committed() + c.Room, c.Limit - static_cast<int64_t>(unit.size()));
      EXPECT_EQ(file.Close(), 0);
      const std::vector<uint8_t> bytes = ReadFileBytes(name);
      ASSERT_EQ(bytes.size(), static_cast<size_t>(units) * unit.size());
      for (int u = 0; u < units; ++u)
        ASSERT_TRUE(std::equal(unit.begin(), unit.end(), bytes.begin() + u * unit.size()));
    }
    EXPECT_EQ(created, c.CreateError);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  }
  std::signal(SIGXFSZ, old_handler);
}
