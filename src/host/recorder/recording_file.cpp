#include "host/recorder/recording_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// The room is extended by this much more at a time, so that a recording
// asks the file system for space a few times a minute, not every write.
constexpr int64_t HoldStep = int64_t{8} << 20;

// A Void element's header: its ID and an 8-byte size, the longest form.
constexpr size_t VoidHeaderBytes = 9;
constexpr uint8_t EbmlVoidId = 0xEC;
// The reserve grows this much beyond what a unit needs, so that it grows
// rarely: a few times a second in the fastest run, once a minute in a
// window.
constexpr int64_t ReserveStep = int64_t{32} << 20;

std::array<uint8_t, VoidHeaderBytes> VoidHeader(int64_t length) {
  const auto payload = static_cast<uint64_t>(length) - VoidHeaderBytes;
  std::array<uint8_t, VoidHeaderBytes> header{EbmlVoidId, 0x01};  // 0x01: 7 bytes follow
  for (size_t i = 0; i < 7; ++i) header[2 + i] = static_cast<uint8_t>(payload >> (8 * (6 - i)));
  return header;
}

// The largest file this process may write (ulimit -f), or -1: no limit.
int64_t FileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
}

}  // namespace

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) Close();
}

int RecordingFile::Create(const std::string& name, int64_t room) {
  fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) return errno;
  name_ = name;
  room_ = room;
  limit_ = FileSizeLimit();
  HoldUpTo(room);
  if (room_error_ != 0) {
    const int error = room_error_;
    Remove();
    return error;
  }
  return 0;
}

void RecordingFile::HoldUpTo(int64_t end) {
  // Past the file-size limit no write would go: that is no room either.
  if (limit_ >= 0 && end > limit_) {
    room_error_ = EFBIG;
    return;
  }
  if (!can_hold_ || end <= held_) return;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, held_, end - held_) == 0) {
    held_ = end;
  } else if (errno == EOPNOTSUPP || errno == ENOSYS) {
    can_hold_ = false;
  } else {
    room_error_ = errno;  // ENOSPC, EDQUOT: no more can be had
  }
}

bool RecordingFile::Write(const uint8_t* data, size_t size) {
  if (error_ != 0 || fd_ < 0) return false;
  const int64_t end = position_ + static_cast<int64_t>(size);
  // What changes bytes already in the file is kept to go after the new ones.
  if (position_ < committed_) {
    const size_t below = static_cast<size_t>(std::min(end, committed_) - position_);
    changes_.emplace_back(position_, std::vector<uint8_t>(data, data + below));
    data += below;
    size -= below;
    position_ += static_cast<int64_t>(below);
  }
  if (size > 0) {
    const size_t at = static_cast<size_t>(position_ - committed_);
    if (tail_.size() < at + size) tail_.resize(at + size);
    std::copy_n(data, size, tail_.begin() + static_cast<std::ptrdiff_t>(at));
    position_ = end;
  }
  size_ = std::max(size_, end);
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

bool RecordingFile::WriteAt(const uint8_t* data, size_t size, int64_t at) {
  while (size > 0) {
    const ssize_t n = pwrite(fd_, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

// The reserve at committed_ made at least at_least long: its header
// rewritten for the new length, then the file lengthened to it.
bool RecordingFile::GrowReserve(int64_t at_least) {
  int64_t length = at_least + ReserveStep;
  if (limit_ >= 0) length = std::min(length, limit_ - committed_);
  if (length < at_least) return false;
  const auto header = VoidHeader(length);
  if (!WriteAt(header.data(), header.size(), committed_)) return false;
  if (ftruncate(fd_, committed_ + length) != 0) {
    error_ = errno;
    return false;
  }
  reserve_ = length;
  return true;
}

// The new bytes written inside the reserve, behind its header, and a new
// Void after them; then the old header overwritten with their first bytes.
bool RecordingFile::CommitBehindVoid() {
  const auto length = static_cast<int64_t>(tail_.size());
  if (reserve_ < length + static_cast<int64_t>(VoidHeaderBytes) &&
      !GrowReserve(length + VoidHeaderBytes))
    return false;
  const auto header = VoidHeader(reserve_ - length);
  if (!WriteAt(header.data(), header.size(), committed_ + length) ||
      !WriteAt(tail_.data() + VoidHeaderBytes, tail_.size() - VoidHeaderBytes,
               committed_ + static_cast<int64_t>(VoidHeaderBytes)) ||
      !WriteAt(tail_.data(), VoidHeaderBytes, committed_))
    return false;
  reserve_ -= length;
  return true;
}

bool RecordingFile::Commit() {
  if (error_ != 0 || fd_ < 0) return false;
  if (room_error_ == 0 && size_ + room_ > held_) {
    // A step ahead if the disk has it, else only what is needed now.
    HoldUpTo(size_ + room_ + HoldStep);
    if (room_error_ != 0) {
      room_error_ = 0;
      HoldUpTo(size_ + room_);
    }
  }
  if (!tail_.empty()) {
    const bool marked = mark_flip_ != 0 && mark_offset_ < tail_.size();
    if (ebml_reserve_ && tail_.size() >= VoidHeaderBytes && CommitBehindVoid()) {
      // in the file behind the reserve
    } else {
      if (error_ != 0) return false;
      // Too short to go behind a Void header, or no reserve can be had (the
      // file-size limit): the reserve is cut off and the bytes written
      // plainly.
      if (reserve_ > 0 && ftruncate(fd_, committed_) != 0) {
        error_ = errno;
        return false;
      }
      if (marked) tail_[mark_offset_] ^= mark_flip_;
      if (!WriteAt(tail_.data(), tail_.size(), committed_)) return false;
      if (marked) {
        tail_[mark_offset_] ^= mark_flip_;
        if (!WriteAt(&tail_[mark_offset_], 1, committed_ + static_cast<int64_t>(mark_offset_)))
          return false;
      }
      reserve_ = 0;
    }
    committed_ += static_cast<int64_t>(tail_.size());
    tail_.clear();
  }
  for (const auto& [at, bytes] : changes_)
    if (!WriteAt(bytes.data(), bytes.size(), at)) return false;
  changes_.clear();
  return true;
}

int RecordingFile::Close() {
  if (fd_ < 0) return 0;
  Commit();
  // The file ends at its data, the reserve cut off.
  if (reserve_ > 0 && ftruncate(fd_, committed_) != 0 && error_ == 0) error_ = errno;
  reserve_ = 0;
  // Gives back the space held past the end (the length stays).
  if (held_ > committed_)
    fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, committed_, held_ - committed_);
  held_ = 0;
  const int closed = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return error_ != 0 ? error_ : closed;
}

void RecordingFile::Remove() {
  if (fd_ < 0) return;
  struct stat ours {
  }, named{};
  const bool same = fstat(fd_, &ours) == 0 && stat(name_.c_str(), &named) == 0 &&
                    ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
  tail_.clear();
  changes_.clear();
  Close();
  if (same) unlink(name_.c_str());
}
