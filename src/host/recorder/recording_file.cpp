#include "host/recorder/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// The room is extended by this much more at a time, so that a recording
// asks the file system for space a few times a minute, not every write.
constexpr int64_t HoldStep = int64_t{8} << 20;

}  // namespace

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) Close();
}

int RecordingFile::Create(const std::string& name, int64_t room) {
  fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) return errno;
  name_ = name;
  room_ = room;
  HoldUpTo(room);
  if (room_error_ != 0) {
    const int error = room_error_;
    Remove();
    return error;
  }
  return 0;
}

void RecordingFile::HoldUpTo(int64_t end) {
  if (!can_hold_ || end <= held_) return;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, held_, end - held_) == 0) {
    held_ = end;
  } else if (errno == EOPNOTSUPP || errno == ENOSYS) {
    can_hold_ = false;
  } else {
    room_error_ = errno;  // ENOSPC, EDQUOT, EFBIG: no more can be had
  }
}

bool RecordingFile::Write(const uint8_t* data, size_t size) {
  if (error_ != 0 || fd_ < 0) return false;
  const int64_t end = position_ + static_cast<int64_t>(size);
  if (room_error_ == 0 && end + room_ > held_) {
    // A step ahead if the disk has it, else only what is needed now.
    HoldUpTo(end + room_ + HoldStep);
    if (room_error_ != 0) {
      room_error_ = 0;
      HoldUpTo(end + room_);
    }
  }
  while (size > 0) {
    const ssize_t n = pwrite(fd_, data, size, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    position_ += n;
    if (position_ > size_) size_ = position_;
  }
  return true;
}

int64_t RecordingFile::Seek(int64_t offset, int whence) {
  int64_t base = 0;
  if (whence == SEEK_CUR) base = position_;
  if (whence == SEEK_END) base = size_;
  if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0)
    return -1;  // the position stays
  position_ = base + offset;
  return position_;
}

int RecordingFile::Close() {
  if (fd_ < 0) return 0;
  // Gives back the space held past the end (the length stays).
  if (held_ > size_)
    fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size_, held_ - size_);
  held_ = 0;
  const int result = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return result;
}

void RecordingFile::Remove() {
  if (fd_ < 0) return;
  struct stat ours {
  }, named{};
  const bool same = fstat(fd_, &ours) == 0 && stat(name_.c_str(), &named) == 0 &&
                    ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
  Close();
  if (same) unlink(name_.c_str());
}
