// The recorder's module (video_encoding.h), the FFmpeg side of the
// recordings: the session of each recording, its threads, encoder, muxer
// and file, and the table through which the programs call it. Built as a
// shared object of its own, in which only scape_video_encoding is visible.
//
// A frame goes from the caller into the backlog (frame_backlog.h), from
// there into one of a ring of slots, where a compression thread makes it
// what the file needs (the .mkv's palette PNG; the .mp4's picture enlarged
// and in yuv420p), and from the ring, oldest first, through the encoder and
// the muxer into the file, on the session's own thread. Every thread of a
// recording that the flight must not wait for runs below the flight's
// priority.
#include "host/recorder/video_encoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/monitor/monitor_drawing.h"
#include "host/monitor/monitor_look.h"
#include "host/pc/beam_palette.h"
#include "host/picture/composed_scaling.h"
#include "host/picture/palette_png.h"
#include "host/picture/picture_scaling.h"
#include "host/recorder/frame_backlog.h"
#include "host/recorder/recording_file.h"
#include "host/recorder/video_recorder.h"
#include "platform.h"

namespace {

// 25175000 dots a second, 800 dots a line, 449 lines a refresh: the
// fraction 25175000 / 359200 reduced by their common factor 200.
constexpr AVRational RefreshRate{125875, 1796};
constexpr AVRational RefreshPeriod{1796, 125875};

// The .mp4's picture by default: 1440 x 1080 is 4:3 in square pixels, the
// 1080 lines of full HD. The sharp scaling enlarges 5 x 6 times to 1600 x
// 1200 and filters that down.
constexpr int SharingWidth = 1440;
constexpr int SharingHeight = 1080;

// The .mp4's H.264, chosen by measurement on the flight's frames
// (docs/recording.md): "veryfast" gives the smallest file for its
// sharpness of the presets fast enough, and quality 18 keeps the enlarged
// pixels' edges crisp (at 23 the terrain's steps smear). Without B-frames
// and with a short look-ahead x264 is faster for the same size and
// sharpness here, holds fewer pictures (each of its frame threads holds
// some 20 MB at this size), and gives each frame out fewer frames later.
constexpr const char* SharingPreset = "veryfast";
constexpr const char* SharingQuality = "18";
constexpr const char* SharingParameters =
    "bframes=0:rc-lookahead=4:subme=1:no-deblock=1:partitions=none:weightp=0";
// x264's frame threads: past this many the memory grows and the speed
// does not (docs/recording.md).
constexpr int SharingEncoderThreads = 5;
// The threads that enlarge and convert the .mp4's pictures for x264.
constexpr int SharingPreparers = 2;

// The .mp4 is fragmented: an empty index in front, then fragments of at
// most half a second, each with its own index, so that a file cut off at
// any moment plays up to its last fragment (and a browser starts playing
// at once). Each fragment is put into the file as a whole (RecordingFile's
// commit mark), its first box's type altered ("moof" as "mooF", which
// demuxers skip) until all of it is there.
constexpr const char* SharingMovFlags = "+empty_moov+default_base_moof";
constexpr const char* SharingFragmentMicroseconds = "500000";
constexpr size_t BoxTypeLastByte = 7;  // a box: 4 bytes of size, 4 of type
constexpr uint8_t AsciiCaseBit = 0x20;

// A Matroska cluster is closed after a second of frames (or 2 MiB), or at
// the next key frame (every PNG is one) once past 4 KiB: each reaches the
// file whole, behind the Void that ends it (RecordingFile's EBML reserve).
constexpr const char* ClusterMilliseconds = "1000";
constexpr const char* ClusterBytes = "2097152";

// Frames held in memory in the backlog before the temporary file takes
// them, when the caller must never wait: some 500 frames, seven seconds.
constexpr int64_t BacklogMemory = int64_t{32} << 20;
// A caller that may wait (no window) waits once this many are held.
constexpr size_t WaitingBacklog = 16;

// A caller that must never wait wakes the first compression thread only
// once this many frames are held, and it wakes the writing thread only when
// the ring is full: in the window a wake-up for every refresh cost the
// threads a third more processor time than the .mkv's compression (the
// kernel's work to switch to them and back, 70 times a second).
constexpr size_t WakeAfter = 8;
// The other compression threads help only once this many are held (half a
// second): one thread keeps up with the window's 70 frames a second on any
// machine that is not busy, and compressing every frame on the thread
// whose tables and buffers are in its core's cache costs the .mkv half of
// what spreading them over many did.
constexpr size_t HelpAfter = 35;
// Frames held, but fewer than WakeAfter, are taken this soon anyway.
constexpr auto TakeAtLeastEvery = std::chrono::milliseconds(100);

// How much lower the recorder's threads run than the flight when it must
// never wait (nice levels: each is some 25 % less processor time where
// threads compete).
constexpr int RecorderNiceness = 10;

// Compression threads past this many gained nothing in the measurements.
constexpr int ThreadLimit = 16;

// Room the end of a recording may need beyond what is written: frames still
// in the encoder (each at most its size uncompressed), the cluster,
// fragment or index the muxer builds, and a fixed part for the trailer.
constexpr int64_t LosslessFrameBound = 66 << 10;     // 64000 bytes stored, a palette
constexpr int64_t SharingFrameBound = 1 << 20;       // an H.264 key frame at 1440 x 1080
constexpr int64_t IndexBytesPerFrame = 32;           // a cue point; a sample's table entries
constexpr int64_t ClusterBound = int64_t{3} << 20;   // an open cluster, at most 2 MiB
constexpr int64_t FragmentBound = int64_t{4} << 20;  // half a second of frames
constexpr int64_t TrailerBound = int64_t{1} << 20;   // headers, tags, buffers
constexpr int SharingDelayedFrames = 16;             // x264's look-ahead and threads

std::string ErrnoText(int error) { return std::strerror(error); }

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

int CoreCount() { return std::max(1, av_cpu_count()); }

std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// A frame taken from the backlog, made ready for the file by a compression
// thread, written by the session's thread in order.
struct Slot {
  enum class Stage { Free, Preparing, Ready } Stage = Stage::Free;
  std::vector<uint8_t> Png;    // the .mkv's frame
  AVFrame* Picture = nullptr;  // the .mp4's, in yuv420p
  bool Failed = false;         // could not be made (no memory, a failed read)
};

// What a compression thread keeps of its own.
struct Preparer {
  std::unique_ptr<PalettePngWriter> Png;
  SharpScaler Scaler;
  std::vector<uint32_t> Picture, Scaled;
  // The monitor's look: the frame's palette as a beam that wrote nothing
  // during the refresh, and the working rows.
  BeamPalette Beam;
  ShownPicture Shown;
  MonitorRows MonitorWork;
  std::vector<OutputRows> Changed;
  SwsContext* Converter = nullptr;
  RawFrame Read;        // a frame read back from the backlog's file
  bool Helper = false;  // takes frames only when the first thread is behind
  std::thread Thread;
};

// ---- The muxer's output: the recording file ------------------------------

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t*;
#else
using WriteBuffer = uint8_t*;
#endif

int WriteToFile(void* opaque, WriteBuffer data, int size) {
  auto& file = *static_cast<RecordingFile*>(opaque);
  if (!file.Write(data, static_cast<size_t>(size))) return AVERROR(file.Error());
  return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  auto& file = *static_cast<RecordingFile*>(opaque);
  if (whence == AVSEEK_SIZE) return file.Size();
  const int64_t at = file.Seek(offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(EINVAL) : at;
}

}  // namespace

// ---- The session: encoder, muxer, file and the threads that drive them ---

struct VideoSession {
  std::string Name;
  VideoFormat Format = VideoFormat::Lossless;
  int Threads = 1;
  bool NeverWait = false;
  // The .mp4's picture: its size, and the monitor's plan for it when the
  // look is the monitor's (Monitor.Width 0: the sharp picture).
  int Width = SharingWidth, Height = SharingHeight;
  MonitorPlan Monitor;
  RecordingFile File;

  AVFormatContext* Muxer = nullptr;
  AVIOContext* Output = nullptr;
  AVStream* Stream = nullptr;
  AVCodecContext* Encoder = nullptr;  // the .mp4's; the .mkv's frames are PNG files made here
  AVPacket* Packet = nullptr;
  bool HeaderWritten = false;
  bool Ending = false;  // the last frames and the trailer are going out

  // Everything below is under Lock once the threads run.
  std::mutex Lock;
  // WorkReady wakes the first compression thread (every one without
  // NeverWait), HelpWanted the others.
  std::condition_variable Opened, FrameReady, WorkReady, HelpWanted, BacklogShrunk, EndedSignal;
  bool OpenDone = false;
  std::unique_ptr<FrameBacklog> Backlog;  // made by Open
  std::vector<Slot> Ring;
  size_t RingHead = 0, RingCount = 0;
  std::vector<Preparer> Preparers;
  bool Closing = false;
  bool Ended = false;     // the file is finished (by the end, or by a failure)
  bool Finished = false;  // and the session's thread has nothing left to do
  std::thread Worker;
  bool Joined = false;

  int CreateError = 0;   // the errno that creating the file gave
  int64_t Accepted = 0;  // frames handed over
  int64_t Encoded = 0;   // frames given to the encoder (the session's thread's)
  int64_t Written = 0;   // frames the muxer has been given
  std::string Failure;

  ~VideoSession();
  void Start();
  std::string Open();
  std::string OpenEncoder();
  std::string OpenPreparers();
  void Run();
  void Prepare(Preparer& preparer);
  bool MakeReady(Preparer& preparer, const RawFrame& frame, Slot& slot);
  bool Encode(Slot* slot);
  bool Mux();
  bool WritePackets();
  std::string CheckFile() const;
  std::string End(bool flush);
  void EndEarly();
  int64_t RoomForTheEnd() const;
  void Stop(const std::string& reason);
};

VideoSession::~VideoSession() {
  for (Preparer& preparer : Preparers) sws_freeContext(preparer.Converter);
  for (Slot& slot : Ring) av_frame_free(&slot.Picture);
  av_packet_free(&Packet);
  avcodec_free_context(&Encoder);
  avformat_free_context(Muxer);  // without a trailer: End writes it, or the file is gone
  if (Output != nullptr) {
    av_freep(&Output->buffer);
    avio_context_free(&Output);
  }
}

int64_t VideoSession::RoomForTheEnd() const {
  const int64_t index = IndexBytesPerFrame * (Encoded + 1);
  if (Format == VideoFormat::Lossless)
    return ClusterBound + (Threads + 1) * LosslessFrameBound + index + TrailerBound;
  // A frame's bound grows with the picture past 1440 x 1080.
  const int64_t pixels = int64_t{Width} * Height;
  const int64_t frame =
      SharingFrameBound * std::max<int64_t>(1, (pixels + SharingWidth * SharingHeight - 1) /
                                                   (SharingWidth * SharingHeight));
  return SharingDelayedFrames * frame / 4 + FragmentBound * (frame / SharingFrameBound) + index +
         TrailerBound;
}

std::string VideoSession::OpenEncoder() {
  Packet = av_packet_alloc();
  if (Packet == nullptr) return ErrnoText(ENOMEM);
  if (Format == VideoFormat::Lossless) return {};

  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return "this FFmpeg has no H.264 encoder (libx264)";
  Encoder = avcodec_alloc_context3(codec);
  if (Encoder == nullptr) return ErrnoText(ENOMEM);

  Encoder->time_base = RefreshPeriod;
  Encoder->framerate = RefreshRate;
  Encoder->width = Width;
  Encoder->height = Height;
  Encoder->thread_count = std::min(Threads, SharingEncoderThreads);
  Encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  Encoder->sample_aspect_ratio = {1, 1};
  Encoder->color_range = AVCOL_RANGE_MPEG;
  Encoder->colorspace = AVCOL_SPC_BT709;
  Encoder->color_primaries = AVCOL_PRI_BT709;
  Encoder->color_trc = AVCOL_TRC_BT709;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", SharingPreset, 0);
  av_dict_set(&options, "crf", SharingQuality, 0);
  av_dict_set(&options, "profile", "high", 0);
  av_dict_set(&options, "x264-params", SharingParameters, 0);
  if (Muxer->oformat->flags & AVFMT_GLOBALHEADER) Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(Encoder, codec, &options);
  av_dict_free(&options);
  if (opened < 0) return "the encoder would not start: " + AvErrorText(opened);
  return {};
}

// The compression threads' own parts and the ring they fill.
std::string VideoSession::OpenPreparers() {
  const bool lossless = Format == VideoFormat::Lossless;
  const int count = lossless ? Threads : std::min(Threads, SharingPreparers);
  try {
    Preparers = std::vector<Preparer>(static_cast<size_t>(count));
    Ring.resize(static_cast<size_t>(count) + 2);
    for (Preparer& preparer : Preparers) {
      preparer.Helper = NeverWait && &preparer != &Preparers.front();
      // A helper's PNG writer is made when it first helps.
      if (lossless) {
        if (!preparer.Helper) preparer.Png = std::make_unique<PalettePngWriter>();
        continue;
      }
      if (Monitor.Width == 0) preparer.Scaler = PlanSharpScaler(LayOutPicture(Width, Height));
      preparer.Picture.resize(ScreenPixels);
      preparer.Scaled.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
      preparer.Converter = sws_getContext(
          Width, Height, AV_PIX_FMT_BGR0, Width, Height, AV_PIX_FMT_YUV420P,
          SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
      if (preparer.Converter == nullptr) return "no colour conversion to yuv420p";
      // Full-range RGB to limited-range BT.709, as the stream is tagged.
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      sws_setColorspaceDetails(preparer.Converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    if (!lossless) {
      for (Slot& slot : Ring) {
        slot.Picture = av_frame_alloc();
        if (slot.Picture == nullptr) return ErrnoText(ENOMEM);
        slot.Picture->format = AV_PIX_FMT_YUV420P;
        slot.Picture->width = Width;
        slot.Picture->height = Height;
        if (av_frame_get_buffer(slot.Picture, 0) < 0) return ErrnoText(ENOMEM);
      }
    }
  } catch (const std::bad_alloc&) {
    return ErrnoText(ENOMEM);
  }
  return {};
}

std::string VideoSession::Open() {
  const bool lossless = Format == VideoFormat::Lossless;
  Threads = std::min(Threads > 0 ? Threads : CoreCount(), ThreadLimit);

  CreateError = File.Create(Name, RoomForTheEnd());
  if (CreateError != 0) return ErrnoText(CreateError);
  if (lossless)
    File.KeepEbmlReserve();
  else
    File.SetCommitMark(BoxTypeLastByte, AsciiCaseBit);
  try {
    Backlog = std::make_unique<FrameBacklog>(DirectoryOf(Name), BacklogMemory);
  } catch (const std::bad_alloc&) {
    return ErrnoText(ENOMEM);
  }

  if (avformat_alloc_output_context2(&Muxer, nullptr, lossless ? "matroska" : "mp4", nullptr) < 0)
    return "this FFmpeg cannot write " + std::string(lossless ? "Matroska" : "MP4");
  constexpr int BufferSize = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(BufferSize));
  if (buffer == nullptr) return ErrnoText(ENOMEM);
  Output = avio_alloc_context(buffer, BufferSize, 1, &File, nullptr, WriteToFile, SeekInFile);
  if (Output == nullptr) {
    av_free(buffer);
    return ErrnoText(ENOMEM);
  }
  Muxer->pb = Output;
  Muxer->flags |= AVFMT_FLAG_CUSTOM_IO;

  if (std::string failure = OpenEncoder(); !failure.empty()) return failure;
  if (std::string failure = OpenPreparers(); !failure.empty()) return failure;

  Stream = avformat_new_stream(Muxer, nullptr);
  if (Stream == nullptr) return ErrnoText(ENOMEM);
  if (lossless) {
    AVCodecParameters& p = *Stream->codecpar;
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.codec_id = AV_CODEC_ID_PNG;
    p.format = AV_PIX_FMT_PAL8;
    p.bits_per_coded_sample = 8;
    p.width = ScreenWidth;
    p.height = ScreenHeight;
    p.color_range = AVCOL_RANGE_JPEG;  // the levels are the whole 0..255
  } else {
    avcodec_parameters_from_context(Stream->codecpar, Encoder);
  }
  Stream->time_base = RefreshPeriod;
  Stream->avg_frame_rate = RefreshRate;
  Stream->r_frame_rate = RefreshRate;
  Stream->disposition = AV_DISPOSITION_DEFAULT;  // the track players pick
  // A mode 13h pixel is 5 wide by 6 tall: 320 x 5 : 200 x 6 is 4 : 3.
  // Only the container carries it.
  const AVRational aspect = lossless ? AVRational{5, 6} : AVRational{1, 1};
  Stream->sample_aspect_ratio = aspect;
  Stream->codecpar->sample_aspect_ratio = aspect;

  AVDictionary* options = nullptr;
  if (lossless) {
    av_dict_set(&options, "cluster_time_limit", ClusterMilliseconds, 0);
    av_dict_set(&options, "cluster_size_limit", ClusterBytes, 0);
  } else {
    av_dict_set(&options, "movflags", SharingMovFlags, 0);
    av_dict_set(&options, "frag_duration", SharingFragmentMicroseconds, 0);
  }
  const int written = avformat_write_header(Muxer, &options);
  av_dict_free(&options);
  avio_flush(Output);
  File.Commit();
  if (written < 0) {
    const int error = File.Error();
    return error != 0 ? ErrnoText(error) : "the header would not go: " + AvErrorText(written);
  }
  HeaderWritten = true;
  if (const std::string failure = CheckFile(); !failure.empty()) return failure;
  return {};
}

// What has gone wrong with the file, if anything: a failed write, or room
// for the end that could not be kept (which the end itself then uses).
std::string VideoSession::CheckFile() const {
  if (File.Error() != 0) return ErrnoText(File.Error());
  if (File.RoomRunningOut() && !Ending) return ErrnoText(File.RoomError());
  return {};
}

bool VideoSession::WritePackets() {
  for (;;) {
    const int received = avcodec_receive_packet(Encoder, Packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) {
      Stop("the encoder failed: " + AvErrorText(received));
      return false;
    }
    if (!Mux()) return false;
  }
}

// Writes Packet, one frame stamped in refreshes, and lets it go; a unit
// the muxer has finished (a cluster, a fragment) goes into the file. False
// once the recording has stopped.
bool VideoSession::Mux() {
  Packet->stream_index = 0;
  Packet->duration = 1;
  av_packet_rescale_ts(Packet, RefreshPeriod, Stream->time_base);
  File.KeepRoom(RoomForTheEnd());
  const int muxed = av_write_frame(Muxer, Packet);
  av_packet_unref(Packet);
  avio_flush(Output);
  File.Commit();
  if (muxed >= 0 && File.Error() == 0) {
    std::lock_guard<std::mutex> hold(Lock);
    ++Written;
  }
  if (std::string failure = CheckFile(); !failure.empty()) {
    Stop(failure);
    return false;
  }
  if (muxed < 0) {
    Stop("the muxer failed: " + AvErrorText(muxed));
    return false;
  }
  return true;
}

// Makes a frame what the file needs, in its slot.
bool VideoSession::MakeReady(Preparer& preparer, const RawFrame& frame, Slot& slot) {
  if (Format == VideoFormat::Lossless) {
    try {
      if (!preparer.Png) preparer.Png = std::make_unique<PalettePngWriter>();
      preparer.Png->Write(frame.Screen.data(), frame.Palette, slot.Png);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // A picture the encoder still holds is left to it: this makes a new
  // buffer then.
  if (av_frame_make_writable(slot.Picture) < 0) return false;
  std::array<uint32_t, 256> colour;
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = ColourWord(frame.Palette[i]);
  const uint8_t* screen = frame.Screen.data();
  if (Monitor.Width != 0) {
    // One palette for the whole frame: the border's rows show its entry 0.
    // The frames a thread draws are not one after another: each is drawn
    // whole.
    preparer.Beam.AtStart = colour;
    preparer.Beam.Writes.clear();
    preparer.Shown.Valid = false;
    preparer.Changed.clear();
    DrawMonitorRefresh(Monitor, preparer.Beam, screen, preparer.Scaled.data(),
                       static_cast<size_t>(Width), preparer.Shown, preparer.MonitorWork,
                       preparer.Changed);
  } else {
    for (size_t i = 0; i < preparer.Picture.size(); ++i) preparer.Picture[i] = colour[screen[i]];
    std::array<uint32_t, ScreenHeight> border;
    border.fill(colour[0]);
    DrawScaledOutput(preparer.Scaler, preparer.Picture.data(), colour[0], colour[0], border.data(),
                     preparer.Scaled.data(), static_cast<size_t>(Width), Width, Height);
  }
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(preparer.Scaled.data())};
  const int pitches[1] = {Width * 4};
  sws_scale(preparer.Converter, planes, pitches, 0, Height, slot.Picture->data,
            slot.Picture->linesize);
  return true;
}

// Gives one frame to the encoder and the muxer (or, given none, drains the
// encoder).
bool VideoSession::Encode(Slot* slot) {
  if (slot != nullptr && slot->Failed) {
    Stop(ErrnoText(ENOMEM));
    return false;
  }
  if (Format == VideoFormat::Lossless) {
    if (slot == nullptr) return true;
    // The packet only points at the PNG: the muxer does not keep it.
    Packet->data = slot->Png.data();
    Packet->size = static_cast<int>(slot->Png.size());
    Packet->flags = AV_PKT_FLAG_KEY;
    Packet->pts = Packet->dts = Encoded++;
    return Mux();
  }
  if (slot == nullptr) {
    avcodec_send_frame(Encoder, nullptr);
    return WritePackets();
  }
  slot->Picture->pts = Encoded++;
  const int sent = avcodec_send_frame(Encoder, slot->Picture);
  if (sent < 0) {
    Stop("the encoder failed: " + AvErrorText(sent));
    return false;
  }
  return WritePackets();
}

void VideoSession::Stop(const std::string& reason) {
  std::lock_guard<std::mutex> hold(Lock);
  if (Failure.empty()) Failure = reason;
}

// Finishes the file: the frames still in the encoder (unless the file has
// failed), the trailer, the close. The failure text, or empty.
std::string VideoSession::End(bool flush) {
  Ending = true;
  if (flush && File.Error() == 0) Encode(nullptr);
  if (HeaderWritten) {
    File.KeepRoom(0);
    const int trailer = av_write_trailer(Muxer);
    HeaderWritten = false;
    avio_flush(Output);
    if (File.Error() != 0) return ErrnoText(File.Error());
    if (trailer < 0) return "the trailer would not go: " + AvErrorText(trailer);
  }
  // A recording that ended before its first refresh holds no video (and
  // Matroska without a frame does not even read back): no file is left.
  if (Written == 0) {
    File.Remove();
    return {};
  }
  if (const int closed = File.Close(); closed != 0) return ErrnoText(closed);
  return {};
}

// Stopped by itself (a full disk, a failed write): finished now, in the
// room held for it, while the caller goes on (its next AddFrame learns of
// it) and the frames still coming are let go.
void VideoSession::EndEarly() {
  End(File.Error() == 0);  // the reason that stopped it is the one to report
  std::lock_guard<std::mutex> hold(Lock);
  Ended = true;
  char kept[128];
  const double seconds = static_cast<double>(Written) * av_q2d(RefreshPeriod);
  if (File.Error() == 0)
    std::snprintf(kept, sizeof kept,
                  ": the recording stopped after %.1f s (%lld frames), which the file holds",
                  seconds, static_cast<long long>(Written));
  else
    std::snprintf(kept, sizeof kept,
                  ": the recording stopped after %.1f s; the file ends where the write failed",
                  seconds);
  Failure += kept;
}

// A compression thread: takes the oldest frame of the backlog into the
// next free slot of the ring and makes it ready, until the recording
// closes and no frame is left.
void VideoSession::Prepare(Preparer& preparer) {
  std::unique_lock<std::mutex> hold(Lock);
  std::condition_variable& woken = preparer.Helper ? HelpWanted : WorkReady;
  for (;;) {
    const auto ready = [&] {
      const bool wanted = !preparer.Helper || Closing || Backlog->Size() >= HelpAfter;
      return (wanted && !Backlog->Empty() && RingCount < Ring.size()) ||
             (Closing && Backlog->Empty());
    };
    // Frames fewer than WakeAfter wake no one: the first thread looks for
    // them now and then, so that none waits long while the flight is held.
    while (!ready())
      if (woken.wait_for(hold, TakeAtLeastEvery) == std::cv_status::timeout && !preparer.Helper &&
          !Backlog->Empty() && RingCount < Ring.size())
        break;
    if (Backlog->Empty()) return;
    Slot& slot = Ring[(RingHead + RingCount) % Ring.size()];
    ++RingCount;
    slot.Stage = Slot::Stage::Preparing;
    FrameBacklog::Taken taken = Backlog->Pop();
    BacklogShrunk.notify_all();
    const bool failed = !Failure.empty();  // stopped: the frame is only let go
    hold.unlock();
    bool made = true;
    if (!failed) {
      int error = 0;
      const RawFrame* frame = taken.Frame.get();
      if (frame == nullptr) {
        made = Backlog->Read(taken.Offset, preparer.Read, &error);
        frame = &preparer.Read;
      }
      made = made && MakeReady(preparer, *frame, slot);
    }
    hold.lock();
    Backlog->Done(std::move(taken));
    slot.Failed = !made;
    slot.Stage = Slot::Stage::Ready;
    if (!NeverWait || RingCount == Ring.size() || Backlog->Empty() || Closing)
      FrameReady.notify_one();
  }
}

void VideoSession::Run() {
  for (Preparer& preparer : Preparers)
    preparer.Thread = std::thread([this, &preparer] { Prepare(preparer); });
  bool recording = true;
  std::unique_lock<std::mutex> hold(Lock);
  for (;;) {
    FrameReady.wait(hold, [&] {
      return (RingCount > 0 && Ring[RingHead].Stage == Slot::Stage::Ready) ||
             (Closing && Backlog->Empty() && RingCount == 0);
    });
    if (RingCount == 0) break;
    Slot& slot = Ring[RingHead];
    const bool write = recording && !Ended;
    hold.unlock();
    // The slot is this thread's until it is given back below.
    if (write && !Encode(&slot)) {
      recording = false;
      EndEarly();
    }
    hold.lock();
    slot.Stage = Slot::Stage::Free;
    RingHead = (RingHead + 1) % Ring.size();
    --RingCount;
    WorkReady.notify_one();
    if (Backlog->Size() >= HelpAfter) HelpWanted.notify_one();
  }
  hold.unlock();
  WorkReady.notify_all();  // Closing, and no frame left: they end
  HelpWanted.notify_all();
  for (Preparer& preparer : Preparers) preparer.Thread.join();
  if (!Ended) {
    const std::string ended = End(true);
    std::lock_guard<std::mutex> lock(Lock);
    if (Failure.empty() && !ended.empty())
      Failure = ended + "; the end of the recording could not be written";
    Ended = true;
  }
  std::lock_guard<std::mutex> lock(Lock);
  Finished = true;
  EndedSignal.notify_all();
}

// The session's thread: opens the recording, tells the caller, and runs
// it. Started below the flight's priority when the flight must not wait,
// so that every thread it starts (the compression threads, x264's) is too:
// a thread's nice level is its own on Linux and passes to the threads it
// makes.
void VideoSession::Start() {
  if (NeverWait)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()),
                std::min(getpriority(PRIO_PROCESS, 0) + RecorderNiceness, 19));
  const std::string opened = Open();
  {
    std::lock_guard<std::mutex> hold(Lock);
    Failure = opened;
    OpenDone = true;
    Finished = !opened.empty();
  }
  Opened.notify_all();
  if (opened.empty()) Run();
}

// ---- The table the programs call through ---------------------------------

namespace {

VideoSession* Open(const char* name, int format, int threads, int flags, int width, int height) {
  // The libraries speak only through failure texts here; their own log
  // lines would add to the one line a failure is reported with.
  av_log_set_level(AV_LOG_QUIET);
  VideoSession* s = nullptr;
  try {
    auto session = std::make_unique<VideoSession>();
    session->Name = name;
    session->Format = static_cast<VideoFormat>(format);
    session->Threads = threads;
    session->NeverWait = (flags & VideoNeverWait) != 0;
    if (width > 0 && height > 0) {
      session->Width = width;
      session->Height = height;
    }
    if ((flags & VideoMonitorLook) != 0 && session->Format == VideoFormat::Sharing)
      session->Monitor =
          PlanMonitor(session->Width, session->Height, (flags & VideoMonitorBorder) != 0);
    s = session.get();
    session->Worker = std::thread([s] { s->Start(); });
    session.release();
  } catch (const std::exception&) {
    delete s;
    return nullptr;
  }
  std::unique_lock<std::mutex> hold(s->Lock);
  s->Opened.wait(hold, [&] { return s->OpenDone; });
  if (!s->Failure.empty()) {
    hold.unlock();
    s->Worker.join();
    s->Joined = true;
    s->File.Remove();  // only asked why, and closed
  }
  return s;
}

bool NameTaken(VideoSession* session) { return session->CreateError == EEXIST; }

bool AddFrame(VideoSession* session, const uint8_t* screen, const DacLevels* palette) {
  VideoSession& s = *session;
  std::unique_lock<std::mutex> hold(s.Lock);
  if (s.Closing || !s.Failure.empty()) return false;
  if (!s.NeverWait) s.BacklogShrunk.wait(hold, [&] { return s.Backlog->Size() < WaitingBacklog; });
  // Held neither in memory nor in the backlog's file: a frame is never let
  // go, so this is the one case in which the caller waits, for the
  // compression threads to take frames.
  while (!s.Backlog->Push(screen, palette, s.NeverWait)) {
    if (s.Backlog->Empty()) {
      s.Failure = ErrnoText(ENOMEM);
      return false;
    }
    s.WorkReady.notify_all();
    s.HelpWanted.notify_all();
    s.BacklogShrunk.wait(hold);
  }
  ++s.Accepted;
  const bool wake = !s.NeverWait || s.Backlog->Size() >= WakeAfter;
  const bool help = s.NeverWait && s.Backlog->Size() >= HelpAfter;
  hold.unlock();
  if (wake) s.WorkReady.notify_one();
  if (help) s.HelpWanted.notify_one();
  return true;
}

// Starts the end: the frames still held go out, then the trailer. Answers
// whether the file is finished within `milliseconds` (negative: waits until
// it is).
int FinishWithin(VideoSession* session, int milliseconds) {
  VideoSession& s = *session;
  if (s.Joined) return 1;
  {
    std::unique_lock<std::mutex> hold(s.Lock);
    if (!s.Closing) {
      s.Closing = true;
      s.WorkReady.notify_all();
      s.HelpWanted.notify_all();
      s.FrameReady.notify_all();
    }
    const auto ended = [&] { return s.Finished; };
    if (milliseconds < 0)
      s.EndedSignal.wait(hold, ended);
    else if (!s.EndedSignal.wait_for(hold, std::chrono::milliseconds(milliseconds), ended))
      return 0;
  }
  s.Worker.join();
  s.Joined = true;
  return 1;
}

bool Finish(VideoSession* session) {
  FinishWithin(session, -1);
  std::lock_guard<std::mutex> hold(session->Lock);
  return session->Failure.empty();
}

void Progress(VideoSession* session, int64_t* handed, int64_t* written) {
  std::lock_guard<std::mutex> hold(session->Lock);
  *handed = session->Accepted;
  *written = session->Written;
}

int64_t Frames(VideoSession* session) {
  std::lock_guard<std::mutex> hold(session->Lock);
  return session->Accepted;
}

size_t Failure(VideoSession* session, char* text, size_t size) {
  std::lock_guard<std::mutex> hold(session->Lock);
  const std::string& failure = session->Failure;
  if (size > 0) {
    const size_t kept = std::min(failure.size(), size - 1);
    std::memcpy(text, failure.data(), kept);
    text[kept] = '\0';
  }
  return failure.size();
}

void Close(VideoSession* session) {
  if (!session->Joined) Finish(session);
  delete session;
}

}  // namespace

// The one name the module exports (its other symbols are hidden).
extern "C" __attribute__((visibility("default"))) const VideoEncodingTable* scape_video_encoding() {
  static constexpr VideoEncodingTable Table{
      VideoEncodingVersion,
      sizeof(VideoEncodingTable),
      Open,
      NameTaken,
      AddFrame,
      FinishWithin,
      Finish,
      Progress,
      Frames,
      Failure,
      Close,
  };
  return &Table;
}
static_assert(std::is_same_v<decltype(&scape_video_encoding), VideoEncodingEntry>);
