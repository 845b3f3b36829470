#include "host/recorder/frame_backlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// The palette follows the pixels in the file, each frame a fixed size.
constexpr size_t FrameBytes = ScreenPixels + sizeof(DacPalette);

// Spare frames kept for reuse beyond the ones in memory: enough for the
// frames in flight, not a hoard once a backlog has gone.
constexpr size_t SpareLimit = 64;

bool WholeIo(bool writing, int fd, uint8_t* data, size_t size, int64_t at) {
  while (size > 0) {
    const ssize_t n = writing ? pwrite(fd, data, size, at) : pread(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = writing ? ENOSPC : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

FrameBacklog::FrameBacklog(std::string directory, int64_t memory_bound)
    : directory_(std::move(directory)), memory_bound_(memory_bound) {}

FrameBacklog::~FrameBacklog() {
  if (fd_ >= 0) close(fd_);
}

// An unnamed file in the recording's directory (O_TMPFILE), else a named
// one removed at once: either way nothing is left behind.
bool FrameBacklog::OpenFile() {
  if (fd_ >= 0) return true;
  if (file_failed_) return false;
  fd_ = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = directory_ + "/.scape-backlog-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(name.c_str());
  }
  file_failed_ = fd_ < 0;
  return fd_ >= 0;
}

bool FrameBacklog::Push(const uint8_t* screen, const DacLevels* palette, bool bounded) {
  Taken frame;
  if (!bounded || in_memory_ + static_cast<int64_t>(FrameBytes) <= memory_bound_) {
    if (!spare_.empty()) {
      frame.Frame = std::move(spare_.back());
      spare_.pop_back();
    } else {
      frame.Frame.reset(new (std::nothrow) RawFrame);
    }
  }
  if (frame.Frame) {
    std::memcpy(frame.Frame->Screen.data(), screen, ScreenPixels);
    std::copy_n(palette, frame.Frame->Palette.size(), frame.Frame->Palette.begin());
    in_memory_ += static_cast<int64_t>(FrameBytes);
  } else {
    if (!OpenFile()) return false;
    std::array<uint8_t, FrameBytes> bytes;
    std::memcpy(bytes.data(), screen, ScreenPixels);
    std::memcpy(bytes.data() + ScreenPixels, palette, sizeof(DacPalette));
    if (!WholeIo(true, fd_, bytes.data(), bytes.size(), file_end_)) return false;
    frame.Offset = file_end_;
    file_end_ += static_cast<int64_t>(FrameBytes);
    ++in_file_;
  }
  frames_.push_back(std::move(frame));
  return true;
}

FrameBacklog::Taken FrameBacklog::Pop() {
  Taken frame = std::move(frames_.front());
  frames_.pop_front();
  if (frame.Frame) in_memory_ -= static_cast<int64_t>(FrameBytes);
  return frame;
}

bool FrameBacklog::Read(int64_t offset, RawFrame& frame, int* error) const {
  std::array<uint8_t, FrameBytes> bytes;
  if (!WholeIo(false, fd_, bytes.data(), bytes.size(), offset)) {
    *error = errno;
    return false;
  }
  std::memcpy(frame.Screen.data(), bytes.data(), ScreenPixels);
  std::memcpy(frame.Palette.data(), bytes.data() + ScreenPixels, sizeof(DacPalette));
  return true;
}

void FrameBacklog::Done(Taken taken) {
  if (taken.Frame) {
    if (spare_.size() < SpareLimit) spare_.push_back(std::move(taken.Frame));
    return;
  }
  // Every frame in the file read back: it starts again from nothing, and
  // gives its space back to the disk.
  if (--in_file_ == 0) {
    file_end_ = 0;
    if (ftruncate(fd_, 0) != 0) file_failed_ = true;
  }
}
