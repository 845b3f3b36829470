#include "recording_bench.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/program_driver.h"
#include "fractal/julia_map.h"
#include "host/pc/beam_palette.h"
#include "host/picture/palette_png.h"
#include "host/recorder/video_recorder.h"
#include "host/scripted/scripted_host.h"

namespace {

constexpr double RefreshesPerSecond = 125875.0 / 1796.0;
// The flight begins after the 64 fade-in and 63 fade-out steps.
constexpr uint32_t FirstFlightRetrace = 64 + 63 + 1;
// The autopilot's whole cycle: its phases repeat after 720, 800 and 250
// frames, all of which divide 36000.
constexpr uint32_t CycleFrames = 36000;

// The benchmark's own temporary directory, where it runs (main makes it
// and removes it at the end).
std::string Directory() {
  static const std::string dir = [] {
    char path[4096];
    return std::string(getcwd(path, sizeof path) != nullptr ? path : ".");
  }();
  return dir;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

struct RunSetup {
  uint32_t FlightFrames;
  const char* Extension;  // nullptr: not recorded
  bool OneCore;
};

// A whole juliascape run on the scripted host, as fast as it goes, every
// refresh recorded: the program's own frames at the program's own pace.
// On one core the run, the recorder's thread and its one compression
// thread share a single processor.
void RecordedRun(benchmark::State& state, RunSetup setup) {
  const std::string video =
      setup.Extension ? Directory() + "/run" + setup.Extension : std::string();
  int64_t bytes = 0;
  for (auto _ : state) {
    unlink(video.c_str());
    std::unique_ptr<VideoRecorder> recorder;
    HostScript script;
    script.Keys = {{FirstFlightRetrace + setup.FlightFrames, 27}};
    script.RetraceLimit = FirstFlightRetrace + setup.FlightFrames + 10;
    script.EventLimit = 0;
    script.WorkingDirectory = Directory();
    script.OnRetrace = [&recorder](uint32_t) {
      if (recorder) recorder->AddFrame(VgaScreen, ScriptedCurrentLog().Palette);
    };
    script.OnExit = [&recorder](int) {
      if (recorder && !recorder->Finish()) ConsoleWriteErrorLine(recorder->Failure().c_str());
    };
    const HostLog log = RunScripted(script, [&] {
      if (setup.OneCore) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
      }
      if (!video.empty()) {
        std::string failure;
        recorder = VideoRecorder::Start(video, RecorderSettings{setup.OneCore ? 1 : 0}, failure);
        if (!recorder) ConsoleWriteErrorLine(failure.c_str());
      }
      RunProgram(GenerateJuliaMap);
    });
    if (log.ExitCode != 0 || !log.ErrorConsole.empty()) {
      state.SkipWithError(log.ErrorConsole.empty() ? "the run failed"
                                                   : log.ErrorConsole[0].c_str());
      return;
    }
    bytes = video.empty() ? 0 : FileSize(video);
  }
  unlink(video.c_str());
  const double frames = FirstFlightRetrace + setup.FlightFrames;
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(frames / RefreshesPerSecond, benchmark::Counter::kIsRate);
  if (bytes > 0) state.counters["KB_per_frame"] = static_cast<double>(bytes) / frames / 1024;
  // The run is a child of this process: the largest of the children so far,
  // which the .mp4's is (the runs before it are far smaller).
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peak_child_MB"] = static_cast<double>(children.ru_maxrss) / 1024;
}

// ---- The lossless forms the .mkv's was chosen from -------------------------

struct Refresh {
  std::vector<uint8_t> Screen;
  DacPalette Palette;
};

// The first frames of the flight, each refresh's picture and palette.
const std::vector<Refresh>& FlightFrames() {
  static const std::vector<Refresh> frames = [] {
    constexpr uint32_t Count = 1200;
    const std::string raw = Directory() + "/flight.raw";
    HostScript script;
    script.Keys = {{FirstFlightRetrace + Count, 27}};
    script.EventLimit = 0;
    script.WorkingDirectory = Directory();
    FILE* out = nullptr;
    script.OnRetrace = [&out](uint32_t n) {
      if (n <= FirstFlightRetrace) return;
      std::fwrite(VgaScreen, 1, ScreenPixels, out);
      std::fwrite(ScriptedCurrentLog().Palette.data(), 1, sizeof(DacPalette), out);
    };
    script.OnExit = [&out](int) { std::fclose(out); };
    RunScripted(script, [&] {
      out = std::fopen(raw.c_str(), "wb");
      RunProgram(GenerateJuliaMap);
    });
    std::vector<Refresh> result;
    if (FILE* in = std::fopen(raw.c_str(), "rb")) {
      for (;;) {
        Refresh r;
        r.Screen.resize(ScreenPixels);
        if (std::fread(r.Screen.data(), 1, ScreenPixels, in) != ScreenPixels ||
            std::fread(r.Palette.data(), 1, sizeof(DacPalette), in) != sizeof(DacPalette))
          break;
        result.push_back(std::move(r));
      }
      std::fclose(in);
    }
    unlink(raw.c_str());
    return result;
  }();
  return frames;
}

struct Candidate {
  const char* Encoder;
  AVPixelFormat Format;  // PAL8: the index bytes and the palette; else the RGB picture
  const char* Options;   // the encoder's, "key=value:key=value"
  int Level;             // compression_level, or -1
  size_t Frames;         // how many of the flight's frames (the slow ones take fewer)
};

// Fills the frame with the refresh in the candidate's form.
void FillFrame(AVFrame* frame, const Refresh& r) {
  std::array<uint32_t, 256> colour;
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = ColourWord(r.Palette[i]);
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* row = r.Screen.data() + y * ScreenWidth;
    uint8_t* out = frame->data[0] + y * frame->linesize[0];
    switch (frame->format) {
      case AV_PIX_FMT_PAL8: std::memcpy(out, row, ScreenWidth); break;
      case AV_PIX_FMT_BGR0:
        for (int x = 0; x < ScreenWidth; ++x) reinterpret_cast<uint32_t*>(out)[x] = colour[row[x]];
        break;
      case AV_PIX_FMT_BGR24:
      case AV_PIX_FMT_RGB24: {
        const bool bgr = frame->format == AV_PIX_FMT_BGR24;
        for (int x = 0; x < ScreenWidth; ++x) {
          const uint32_t c = colour[row[x]];
          out[3 * x + (bgr ? 2 : 0)] = static_cast<uint8_t>(c >> 16);
          out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
          out[3 * x + (bgr ? 0 : 2)] = static_cast<uint8_t>(c);
        }
        break;
      }
      case AV_PIX_FMT_GBRP:
        for (int x = 0; x < ScreenWidth; ++x) {
          const uint32_t c = colour[row[x]];
          frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(c >> 16);
          frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(c >> 8);
          frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(c);
        }
        break;
      default: break;
    }
  }
  if (frame->format == AV_PIX_FMT_PAL8) {
    auto* entries = reinterpret_cast<uint32_t*>(frame->data[1]);
    for (size_t i = 0; i < colour.size(); ++i) entries[i] = 0xFF000000u | colour[i];
  }
}

// One thread compresses the flight's frames in the candidate's form: the
// frame's preparation (a palette lookup for the RGB forms) included.
void LosslessForm(benchmark::State& state, Candidate c) {
  const std::vector<Refresh>& frames = FlightFrames();
  const size_t count = std::min(c.Frames, frames.size());
  int64_t bytes = 0;
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.Encoder);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx == nullptr) {
      state.SkipWithError("no such encoder");
      return;
    }
    ctx->width = ScreenWidth;
    ctx->height = ScreenHeight;
    ctx->pix_fmt = c.Format;
    ctx->time_base = {1796, 125875};
    ctx->thread_count = 1;
    if (c.Level >= 0) ctx->compression_level = c.Level;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, c.Options, "=", ":", 0);
    const int opened = avcodec_open2(ctx, codec, &options);
    av_dict_free(&options);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = c.Format;
    frame->width = ScreenWidth;
    frame->height = ScreenHeight;
    if (opened < 0 || av_frame_get_buffer(frame, 0) < 0) {
      state.SkipWithError("the encoder would not start");
      return;
    }
    bytes = 0;
    for (size_t n = 0; n <= count; ++n) {
      if (n < count) {
        av_frame_make_writable(frame);
        FillFrame(frame, frames[n]);
        frame->pts = static_cast<int64_t>(n);
        avcodec_send_frame(ctx, frame);
      } else {
        avcodec_send_frame(ctx, nullptr);
      }
      while (avcodec_receive_packet(ctx, packet) == 0) {
        bytes += packet->size;
        av_packet_unref(packet);
      }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  const double n = static_cast<double>(count);
  state.counters["frames_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["KB_per_frame"] = static_cast<double>(bytes) / n / 1024;
}

// The .mkv's own form: the recorder's palette PNG writer (libdeflate).
void PalettePngForm(benchmark::State& state) {
  const std::vector<Refresh>& frames = FlightFrames();
  PalettePngWriter writer;
  std::vector<uint8_t> png;
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const Refresh& r : frames) {
      writer.Write(r.Screen.data(), r.Palette, png);
      bytes += static_cast<int64_t>(png.size());
    }
  }
  const double n = static_cast<double>(frames.size());
  state.counters["frames_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["KB_per_frame"] = static_cast<double>(bytes) / n / 1024;
}

}  // namespace

void RegisterRecordingBenchmarks() {
  av_log_set_level(AV_LOG_QUIET);
  auto run = [](const char* name, RunSetup setup) {
    benchmark::RegisterBenchmark(name, RecordedRun, setup)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
  };
  // The whole autopilot cycle, as the figures the recording is held to
  // speak of: at least 25 times faster than real time on one core, 100
  // times with 8 cores or more.
  run("record/none/cycle", {CycleFrames, nullptr, false});
  run("record/mkv/one_core/cycle", {CycleFrames, ".mkv", true});
  run("record/mkv/all_cores/cycle", {CycleFrames, ".mkv", false});
  // 20 s of flight; at least three times as fast as real time with all
  // cores, in at most 200 MB.
  run("record/mp4/all_cores/1400", {1400, ".mp4", false});

  benchmark::RegisterBenchmark("lossless_form/palette_png_writer/sub/libdeflate_level=1",
                               PalettePngForm)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true)
      ->UseRealTime();
  const Candidate candidates[] = {
      {"png", AV_PIX_FMT_PAL8, "pred=sub", 1, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=none", 1, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=up", 1, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=avg", 1, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=paeth", 1, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=sub", 2, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=sub", 4, 1200},
      {"png", AV_PIX_FMT_PAL8, "pred=sub", 9, 300},
      {"png", AV_PIX_FMT_PAL8, "pred=mixed", 1, 1200},
      {"zmbv", AV_PIX_FMT_PAL8, "", 1, 100},
      {"gif", AV_PIX_FMT_PAL8, "", -1, 600},
      {"ffv1", AV_PIX_FMT_BGR0, "coder=rice", -1, 600},
      {"ffv1", AV_PIX_FMT_BGR0, "coder=range_def", -1, 600},
      {"libx264rgb", AV_PIX_FMT_BGR24, "qp=0:preset=ultrafast", -1, 1200},
      {"libx264rgb", AV_PIX_FMT_BGR24, "qp=0:preset=veryfast", -1, 600},
      {"utvideo", AV_PIX_FMT_GBRP, "", -1, 1200},
  };
  for (const Candidate& c : candidates) {
    std::string name = std::string("lossless_form/") + c.Encoder + "/" +
                       av_get_pix_fmt_name(c.Format) + (c.Options[0] ? "/" : "") + c.Options;
    if (c.Level >= 0) name += "/level=" + std::to_string(c.Level);
    benchmark::RegisterBenchmark(name.c_str(), LosslessForm, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
  }
}
