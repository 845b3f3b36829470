// The recorder's module (video_encoding.h), the FFmpeg side of the
// recordings: the session of each recording, its thread, encoder, muxer and
// file, and the table through which the programs call it. Built as a shared
// object of its own, in which only scape_video_encoding is visible.
#include "host/recorder/video_encoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/pc/beam_palette.h"
#include "host/picture/composed_scaling.h"
#include "host/picture/palette_png.h"
#include "host/picture/picture_scaling.h"
#include "host/recorder/recording_file.h"
#include "host/recorder/video_recorder.h"
#include "platform.h"

namespace {

// 25175000 dots a second, 800 dots a line, 449 lines a refresh: the
// fraction 25175000 / 359200 reduced by their common factor 200.
constexpr AVRational RefreshRate{125875, 1796};
constexpr AVRational RefreshPeriod{1796, 125875};

// The .mp4's picture: 1440 x 1080 is 4:3 in square pixels, the 1080 lines
// of full HD. The sharp scaling enlarges 5 x 6 times to 1600 x 1200 and
// filters that down.
constexpr int SharingWidth = 1440;
constexpr int SharingHeight = 1080;

// The .mp4's H.264, chosen by measurement on the flight's frames
// (docs/recording.md): "veryfast" gives the smallest file for its sharpness of the
// presets fast enough for twice real time, and quality 18 keeps the
// enlarged pixels' edges crisp (at 23 the terrain's steps smear).
// Eight look-ahead threads made x264 far slower than four.
constexpr const char* SharingPreset = "veryfast";
constexpr const char* SharingQuality = "18";
constexpr int SharingLookaheadThreads = 4;

// A Matroska cluster is closed after a second of frames (or 2 MiB), so a
// run that is killed outright loses at most that much of its .mkv.
constexpr const char* ClusterMilliseconds = "1000";
constexpr const char* ClusterBytes = "2097152";

// Frames queued between the caller and the recorder's thread.
constexpr size_t QueueLength = 32;

// The recorder's thread is woken once this many frames are queued, not for
// each: in the window a wake-up for every refresh cost the thread a third
// more processor time than the compression (the kernel's work to switch
// to it and back, 70 times a second). Finish wakes it for the last few.
constexpr size_t WakeAfter = 8;

// Compression threads past this many gained nothing in the measurements:
// the .mkv's are then waiting for the engine, and x264 went slower.
constexpr int ThreadLimit = 16;

// Room the end of a recording may need beyond what is written: frames still
// in the encoder (each at most its size uncompressed), the cluster or index
// the muxer builds per frame, and a fixed part for the trailer.
constexpr int64_t LosslessFrameBound = 66 << 10;    // 64000 bytes stored, a palette
constexpr int64_t SharingFrameBound = 1 << 20;      // an H.264 key frame at 1440 x 1080
constexpr int64_t IndexBytesPerFrame = 32;          // a cue point; a sample's table entries
constexpr int64_t ClusterBound = int64_t{3} << 20;  // an open cluster, at most 2 MiB
constexpr int64_t TrailerBound = int64_t{1} << 20;  // headers, tags, buffers
constexpr int SharingDelayedFrames = 64;            // x264's look-ahead and threads

std::string ErrnoText(int error) { return std::strerror(error); }

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

int CoreCount() { return std::max(1, av_cpu_count()); }

struct QueuedFrame {
  std::array<uint8_t, ScreenPixels> Screen;
  DacPalette Palette;
  // The .mkv's frames are made PNG files in the queue, on several threads
  // at once; a slot is written to the file only once it is Compressed.
  enum class Stage { Waiting, Compressing, Compressed } Stage = Stage::Waiting;
  std::vector<uint8_t> Png;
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

// ---- The session: encoder, muxer, file and the thread that drives them ---

struct VideoSession {
  std::string Name;
  VideoFormat Format = VideoFormat::Lossless;
  int Threads = 1;
  RecordingFile File;

  AVFormatContext* Muxer = nullptr;
  AVIOContext* Output = nullptr;
  AVStream* Stream = nullptr;
  AVCodecContext* Encoder = nullptr;  // the .mp4's; the .mkv's frames are PNG files made here
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;
  SwsContext* Converter = nullptr;
  bool HeaderWritten = false;
  bool Ending = false;  // the last frames and the trailer are going out

  // The .mp4's enlargement.
  SharpScaler Scaler;
  std::vector<uint32_t> Picture, Scaled;

  // The queue, the caller's side and the thread's.
  std::vector<QueuedFrame> Queue;
  size_t Head = 0, Count = 0;
  bool Closing = false;
  bool Ended = false;  // the thread has finished the file
  std::mutex Lock;
  std::condition_variable FrameReady, SlotFree;
  std::thread Worker;
  bool Joined = false;

  // The .mkv's compression: the writing thread makes the oldest frame's PNG
  // itself unless one of the Threads - 1 others has taken it; they take the
  // oldest frames still waiting. Writers[0] is the writing thread's.
  std::vector<std::unique_ptr<PalettePngWriter>> Writers;
  std::vector<std::thread> Compressors;
  std::condition_variable WorkReady, FrameCompressed;

  int CreateError = 0;   // the errno that creating the file gave
  int64_t Accepted = 0;  // the caller's count
  int64_t Encoded = 0;   // the thread's
  int64_t Written = 0;   // packets in the file
  std::string Failure;   // under Lock once the thread runs

  ~VideoSession();
  std::string Open(const RecorderSettings& settings);
  std::string OpenEncoder();
  void Run();
  void Compress(PalettePngWriter& writer);
  QueuedFrame* OldestWaiting();
  bool Encode(const QueuedFrame* frame);
  bool WriteFrame(const QueuedFrame& frame);
  bool Mux();
  bool WritePackets();
  std::string CheckFile() const;
  std::string End(bool flush);
  int64_t RoomForTheEnd() const;
  void Stop(const std::string& reason);
};

VideoSession::~VideoSession() {
  sws_freeContext(Converter);
  av_packet_free(&Packet);
  av_frame_free(&Frame);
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
  return SharingDelayedFrames * SharingFrameBound / 4 + SharingFrameBound + index + TrailerBound;
}

std::string VideoSession::OpenEncoder() {
  Packet = av_packet_alloc();
  if (Packet == nullptr) return ErrnoText(ENOMEM);
  if (Format == VideoFormat::Lossless) {
    try {
      for (int i = 0; i < Threads; ++i) Writers.push_back(std::make_unique<PalettePngWriter>());
    } catch (const std::bad_alloc&) {
      return ErrnoText(ENOMEM);
    }
    return {};
  }

  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return "this FFmpeg has no H.264 encoder (libx264)";
  Encoder = avcodec_alloc_context3(codec);
  Frame = av_frame_alloc();
  if (Encoder == nullptr || Frame == nullptr) return ErrnoText(ENOMEM);

  Encoder->time_base = RefreshPeriod;
  Encoder->framerate = RefreshRate;
  Encoder->width = SharingWidth;
  Encoder->height = SharingHeight;
  Encoder->thread_count = Threads;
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
  // x264's one look-ahead thread would hold up the rest (it plans every
  // frame before the frame threads may start on it).
  const std::string lookahead =
      "lookahead-threads=" + std::to_string(std::clamp(Threads / 2, 1, SharingLookaheadThreads));
  av_dict_set(&options, "x264-params", lookahead.c_str(), 0);
  if (Muxer->oformat->flags & AVFMT_GLOBALHEADER) Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(Encoder, codec, &options);
  av_dict_free(&options);
  if (opened < 0) return "the encoder would not start: " + AvErrorText(opened);

  Frame->format = Encoder->pix_fmt;
  Frame->width = Encoder->width;
  Frame->height = Encoder->height;
  if (av_frame_get_buffer(Frame, 0) < 0) return ErrnoText(ENOMEM);

  {
    Scaler = PlanSharpScaler(LayOutPicture(SharingWidth, SharingHeight));
    Picture.resize(ScreenPixels);
    Scaled.resize(size_t{SharingWidth} * SharingHeight);
    Converter =
        sws_getContext(SharingWidth, SharingHeight, AV_PIX_FMT_BGR0, SharingWidth, SharingHeight,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                       nullptr, nullptr, nullptr);
    if (Converter == nullptr) return "no colour conversion to yuv420p";
    // Full-range RGB to limited-range BT.709, as the stream is tagged.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(Converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  return {};
}

std::string VideoSession::Open(const RecorderSettings& settings) {
  const bool lossless = Format == VideoFormat::Lossless;
  Threads = settings.Threads > 0 ? settings.Threads : CoreCount();
  Threads = std::min(Threads, ThreadLimit);

  CreateError = File.Create(Name, RoomForTheEnd());
  if (CreateError != 0) return ErrnoText(CreateError);

  // The muxer's name for the file, for the .mp4's second pass that moves
  // the index to the front (it reads the file back); "file:" keeps a name
  // with a colon from being taken for a protocol.
  const std::string url = "file:" + Name;
  if (avformat_alloc_output_context2(&Muxer, nullptr, lossless ? "matroska" : "mp4", url.c_str()) <
      0)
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
    av_dict_set(&options, "movflags", "+faststart", 0);
  }
  const int written = avformat_write_header(Muxer, &options);
  av_dict_free(&options);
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

// Writes one of the .mkv's frames, its PNG made.
bool VideoSession::WriteFrame(const QueuedFrame& frame) {
  // The packet only points at the PNG: the muxer does not keep it.
  Packet->data = const_cast<uint8_t*>(frame.Png.data());
  Packet->size = static_cast<int>(frame.Png.size());
  Packet->flags = AV_PKT_FLAG_KEY;
  Packet->pts = Packet->dts = Encoded++;
  return Mux();
}

// Writes Packet, one frame stamped in refreshes, into the file, and lets
// it go; false once the recording has stopped.
bool VideoSession::Mux() {
  Packet->stream_index = 0;
  Packet->duration = 1;
  av_packet_rescale_ts(Packet, RefreshPeriod, Stream->time_base);
  File.KeepRoom(RoomForTheEnd());
  const int muxed = av_write_frame(Muxer, Packet);
  av_packet_unref(Packet);
  if (muxed >= 0 && File.Error() == 0) ++Written;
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

// Compresses one frame (or, given none, drains the encoder).
bool VideoSession::Encode(const QueuedFrame* queued) {
  if (Format == VideoFormat::Lossless) return queued == nullptr || WriteFrame(*queued);
  if (queued == nullptr) {
    avcodec_send_frame(Encoder, nullptr);
    return WritePackets();
  }
  // A frame the encoder's threads still hold is left to them: this makes a
  // new buffer then.
  if (av_frame_make_writable(Frame) < 0) {
    Stop(ErrnoText(ENOMEM));
    return false;
  }
  std::array<uint32_t, 256> colour;
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = ColourWord(queued->Palette[i]);
  const uint8_t* screen = queued->Screen.data();
  for (size_t i = 0; i < Picture.size(); ++i) Picture[i] = colour[screen[i]];
  const std::array<uint32_t, ScreenHeight> border = [&] {
    std::array<uint32_t, ScreenHeight> b;
    b.fill(colour[0]);
    return b;
  }();
  DrawScaledOutput(Scaler, Picture.data(), colour[0], colour[0], border.data(), Scaled.data(),
                   SharingWidth, SharingWidth, SharingHeight);
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(Scaled.data())};
  const int pitches[1] = {SharingWidth * 4};
  sws_scale(Converter, planes, pitches, 0, SharingHeight, Frame->data, Frame->linesize);
  Frame->pts = Encoded++;
  const int sent = avcodec_send_frame(Encoder, Frame);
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

// The oldest queued frame no thread has taken yet, if any (under Lock).
QueuedFrame* VideoSession::OldestWaiting() {
  for (size_t i = 0; i < Count; ++i) {
    QueuedFrame& frame = Queue[(Head + i) % Queue.size()];
    if (frame.Stage == QueuedFrame::Stage::Waiting) return &frame;
  }
  return nullptr;
}

// A compression thread of the .mkv's: makes PNGs of the oldest frames
// waiting until the recorder closes and none is left.
void VideoSession::Compress(PalettePngWriter& writer) {
  std::unique_lock<std::mutex> hold(Lock);
  for (;;) {
    QueuedFrame* frame = nullptr;
    WorkReady.wait(hold, [&] { return (frame = OldestWaiting()) != nullptr || Closing; });
    if (frame == nullptr) return;
    frame->Stage = QueuedFrame::Stage::Compressing;
    hold.unlock();
    writer.Write(frame->Screen.data(), frame->Palette, frame->Png);
    hold.lock();
    frame->Stage = QueuedFrame::Stage::Compressed;
    FrameCompressed.notify_one();
  }
}

void VideoSession::Run() {
  const bool lossless = Format == VideoFormat::Lossless;
  for (size_t i = 1; i < Writers.size(); ++i)
    Compressors.emplace_back([this, i] { Compress(*Writers[i]); });
  bool recording = true;
  for (;;) {
    std::unique_lock<std::mutex> hold(Lock);
    FrameReady.wait(hold, [&] { return Count > 0 || Closing; });
    if (Count == 0) break;
    QueuedFrame* frame = &Queue[Head];
    if (lossless && frame->Stage == QueuedFrame::Stage::Waiting) {
      frame->Stage = QueuedFrame::Stage::Compressing;
      hold.unlock();
      Writers[0]->Write(frame->Screen.data(), frame->Palette, frame->Png);
      hold.lock();
      frame->Stage = QueuedFrame::Stage::Compressed;
    } else if (lossless) {
      FrameCompressed.wait(hold, [&] { return frame->Stage == QueuedFrame::Stage::Compressed; });
    }
    hold.unlock();
    // The slot is the thread's until it is given back below.
    if (recording && !Encode(frame)) recording = false;
    hold.lock();
    Head = (Head + 1) % Queue.size();
    --Count;
    if (!recording && !Ended) {
      // Stopped by itself: finished now, in the room held for it, while
      // the caller goes on (its next AddFrame learns of it).
      hold.unlock();
      End(File.Error() == 0);  // the reason that stopped it is the one to report
      hold.lock();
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
    hold.unlock();
    SlotFree.notify_one();
  }
  WorkReady.notify_all();  // Closing, and no frame left: they end
  for (std::thread& compressor : Compressors) compressor.join();
  if (!Ended) {
    const std::string ended = End(true);
    std::lock_guard<std::mutex> hold(Lock);
    if (Failure.empty() && !ended.empty())
      Failure = ended + "; the end of the recording could not be written";
    Ended = true;
  }
}

// ---- The table the programs call through ---------------------------------

namespace {

VideoSession* Open(const char* name, int format, int threads) {
  // The libraries speak only through failure texts here; their own log
  // lines would add to the one line a failure is reported with.
  av_log_set_level(AV_LOG_QUIET);
  auto session = std::make_unique<VideoSession>();
  session->Name = name;
  session->Format = static_cast<VideoFormat>(format);
  if (const std::string opened = session->Open(RecorderSettings{threads}); !opened.empty()) {
    session->Failure = opened;
    session->File.Remove();
    return session.release();  // no thread: only asked why, and closed
  }
  session->Queue.resize(QueueLength);
  VideoSession* s = session.get();
  session->Worker = std::thread([s] { s->Run(); });
  return session.release();
}

bool NameTaken(VideoSession* session) { return session->CreateError == EEXIST; }

bool AddFrame(VideoSession* session, const uint8_t* screen, const DacLevels* palette) {
  VideoSession& s = *session;
  std::unique_lock<std::mutex> hold(s.Lock);
  if (s.Closing || !s.Failure.empty()) return false;
  s.SlotFree.wait(hold, [&] { return s.Count < s.Queue.size(); });
  QueuedFrame& slot = s.Queue[(s.Head + s.Count) % s.Queue.size()];
  std::memcpy(slot.Screen.data(), screen, ScreenPixels);
  std::copy_n(palette, slot.Palette.size(), slot.Palette.begin());
  slot.Stage = QueuedFrame::Stage::Waiting;
  ++s.Count;
  ++s.Accepted;
  const bool wake = s.Count >= WakeAfter;
  hold.unlock();
  // Each frame is work for a compression thread at once, if there are any.
  if (s.Writers.size() > 1) s.WorkReady.notify_one();
  if (wake) s.FrameReady.notify_one();
  return true;
}

bool Finish(VideoSession* session) {
  VideoSession& s = *session;
  if (!s.Joined) {
    {
      std::lock_guard<std::mutex> hold(s.Lock);
      s.Closing = true;
    }
    s.FrameReady.notify_one();
    s.WorkReady.notify_all();
    s.Worker.join();
    s.Joined = true;
  }
  std::lock_guard<std::mutex> hold(s.Lock);
  return s.Failure.empty();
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
  if (session->Worker.joinable()) Finish(session);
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
      Finish,
      Frames,
      Failure,
      Close,
  };
  return &Table;
}
static_assert(std::is_same_v<decltype(&scape_video_encoding), VideoEncodingEntry>);
