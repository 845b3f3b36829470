// VideoRecorder, the program's front of the recorder's module: the names and
// the numbering here, the recording itself in the module (video_encoding.h),
// which the first recording to start loads (recorder_module.h).
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/picture/screenshot.h"
#include "host/recorder/recorder_module.h"
#include "host/recorder/video_encoding.h"
#include "host/recorder/video_recorder.h"

namespace {

// The numbered names end somewhere.
constexpr int LastNumber = 999'999;

// Copies the module's failure text out, growing the buffer until it fits. Failure answers the
// whole length without the closing 0, so a text of 256 bytes does not fit the first buffer and is
// asked for again with 257. It is a loop, not one retry, because the text may have changed between
// two calls.
std::string FailureOf(const VideoEncodingTable& encoding, VideoSession* session) {
  std::vector<char> text(256);
  for (;;) {
    const size_t length = encoding.Failure(session, text.data(), text.size());
    if (length < text.size()) return std::string(text.data(), length);
    text.resize(length + 1);  // grown meanwhile: asked again
  }
}

}  // namespace

// Only a dot after the last slash begins an extension: in "runs.mkv/flight" the dot at 4 lies
// before the slash at 8, so there is no format.
std::optional<VideoFormat> VideoFormatOfName(const std::string& name) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".mkv") return VideoFormat::Lossless;
  if (extension == ".mp4") return VideoFormat::Sharing;
  return {};
}

const char* VideoExtension(VideoFormat format) {
  return format == VideoFormat::Lossless ? ".mkv" : ".mp4";
}

// Takes the session over: from here on the destructor closes it. The table is kept by reference,
// so the module must stay loaded as long as the recorder lives.
VideoRecorder::VideoRecorder(const VideoEncodingTable& encoding, VideoSession* session,
                             std::string name, VideoFormat format)
    : encoding_(encoding), session_(session), name_(std::move(name)), format_(format) {}

VideoRecorder::~VideoRecorder() { encoding_.Close(session_); }  // finishes, if not yet done

// The step Start and StartNumbered share. The file is made at path, while name goes into the
// failure lines and the recorder. Whatever way it fails, no session is left open.
std::unique_ptr<VideoRecorder> VideoRecorder::Begin(const VideoEncodingTable& encoding,
                                                    const std::string& name,
                                                    const std::string& path, VideoFormat format,
                                                    const RecorderSettings& settings,
                                                    std::string& failure, bool& name_taken) {
  // StartNumbered passes the same string for each number, so the line about a taken name must not
  // outlast a later success.
  failure.clear();
  name_taken = false;
  const int flags = (settings.NeverWait ? VideoNeverWait : 0) |
                    (settings.MonitorLook ? VideoMonitorLook : 0) |
                    (settings.MonitorBorder ? VideoMonitorBorder : 0);
  VideoSession* session = encoding.Open(path.c_str(), static_cast<int>(format), settings.Threads,
                                        flags, settings.Width, settings.Height);
  // Without a session there is nothing to ask for a text, so the line is made here.
  if (session == nullptr) {
    failure = name + ": " + std::strerror(ENOMEM);
    return nullptr;
  }
  // A session alone does not mean success: Open also returns one to carry the reason it failed.
  if (const std::string opened = FailureOf(encoding, session); !opened.empty()) {
    failure = name + ": " + opened;
    // Asked before Close, which frees the session.
    name_taken = encoding.NameTaken(session);
    encoding.Close(session);
    return nullptr;
  }
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(encoding, session, name, format));
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const std::string& name,
                                                    const RecorderSettings& settings,
                                                    std::string& failure, const std::string& path) {
  const std::optional<VideoFormat> format = VideoFormatOfName(name);
  if (!format) {
    failure = name + ": not a video file name (it must end in .mkv or .mp4)";
    return nullptr;
  }
  // Loaded only after the name has passed, so a wrong extension costs no module load.
  const VideoEncodingTable* encoding = LoadVideoEncoding(failure);
  if (encoding == nullptr) {
    failure = name + ": " + failure;
    return nullptr;
  }
  bool name_taken = false;
  // A taken name is a plain failure here, so name_taken goes unread.
  return Begin(*encoding, name, path.empty() ? name : path, *format, settings, failure, name_taken);
}

std::unique_ptr<VideoRecorder> VideoRecorder::StartNumbered(const std::string& stem,
                                                            VideoFormat format,
                                                            const RecorderSettings& settings,
                                                            std::string& failure) {
  const VideoEncodingTable* encoding = LoadVideoEncoding(failure);
  if (encoding == nullptr) return nullptr;  // no name is tried: failure names the module
  // Each try really creates the file, so there is no gap between finding a name free and taking
  // it. With 0001 and 0002 taken, the third try gets stem-0003.
  for (int number = 1; number <= LastNumber; ++number) {
    bool name_taken = false;
    const std::string name = NumberedName(stem, number, VideoExtension(format));
    std::unique_ptr<VideoRecorder> recorder =
        Begin(*encoding, name, name, format, settings, failure, name_taken);
    // Ends the search on success and also on any failure other than a taken name, such as a
    // directory that cannot be written, which the next number would not cure.
    if (!name_taken) return recorder;
  }
  return nullptr;  // every number taken: failure names the last
}

bool VideoRecorder::AddFrame(const uint8_t* screen, const DacPalette& palette) {
  return encoding_.AddFrame(session_, screen, palette.data());
}

bool VideoRecorder::Finish() { return encoding_.Finish(session_); }

// True says only that the file is finished, not that all went well: Failure or Finish tells that.
bool VideoRecorder::FinishWithin(int milliseconds) {
  return encoding_.FinishWithin(session_, milliseconds) != 0;
}

const std::string& VideoRecorder::Name() const { return name_; }
VideoFormat VideoRecorder::Format() const { return format_; }
int64_t VideoRecorder::Frames() const { return encoding_.Frames(session_); }

int64_t VideoRecorder::FramesWritten() const {
  int64_t handed = 0, written = 0;
  encoding_.Progress(session_, &handed, &written);
  return written;
}

// The module's text lacks the file's name, so it is put in front here. An empty text stays empty,
// as callers test for that.
std::string VideoRecorder::Failure() const {
  const std::string failure = FailureOf(encoding_, session_);
  return failure.empty() ? failure : name_ + ": " + failure;
}
