// The file a recording is written to.
//
// It is created exclusively, so an existing file (or link) of the name is
// never opened, emptied or replaced. While it grows, disk space is held
// beyond what has been written, enough for what the recording's end still
// has to write (the encoder's last pictures, the index, the trailer): when
// the space to hold more runs out, or the file would pass the process's
// file-size limit (RLIMIT_FSIZE, `ulimit -f`), the recording is told to stop
// while that room is still there, so the file it leaves is complete and
// plays. The room is held without changing the file's length (fallocate's
// FALLOC_FL_KEEP_SIZE) and given back when the file is closed.
//
// On a file system that cannot hold space ahead (EOPNOTSUPP), a full disk
// shows only as a failed write: the file then ends where the write failed.
//
// What the muxer writes is gathered here and reaches the file only at
// Commit, which the recorder calls once the muxer has written a whole
// unit (a cluster, a fragment), so that a run killed at any moment (SIGKILL
// cuts a write between two pages) leaves a file that demuxers read without
// an error up to its last whole unit:
// - with a commit mark (SetCommitMark, an MP4's boxes), one byte of the new
//   bytes is written altered, so that the unit is a box demuxers skip even
//   when it is cut off, and put right by a one-byte write once all of it is
//   there;
// - with an EBML reserve (KeepEbmlReserve, Matroska, whose demuxers report
//   any element cut off at the end), the file always ends in a whole Void
//   element past the data. A unit is written inside it, behind its header,
//   with a new Void header after it; then the few bytes of the old header
//   are overwritten with the unit's own first bytes, in one write within a
//   page. Growing the reserve (every 32 MiB) and the rare header that
//   crosses a page are the only moments, some microseconds, at which a kill
//   can leave an element cut off. Closed, the file ends at its data.
//
// Writes go where Seek put the position, as a muxer's output needs; the
// file is never read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class RecordingFile {
 public:
  RecordingFile() = default;
  ~RecordingFile();  // closes without removing
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Creates the named file, which must not exist yet, and holds `room`
  // bytes ahead for it. 0 on success, or the errno of the failure; a file
  // created before holding the room failed is removed again.
  int Create(const std::string& name, int64_t room);

  // The bytes the recording's end would still write if it stopped now; the
  // room held ahead is kept at least this large from the next commit on.
  void KeepRoom(int64_t bytes) { room_ = bytes; }

  // At every commit, the byte `offset` bytes into the new bytes is first
  // written with `flip` XORed into it, and put right last.
  void SetCommitMark(size_t offset, uint8_t flip) {
    mark_offset_ = offset;
    mark_flip_ = flip;
  }

  // The file always ends in an EBML Void element beyond its data (above).
  void KeepEbmlReserve() { ebml_reserve_ = true; }

  // Gathers a write at the position and moves it on. False after any
  // failure, this one or an earlier one (Error() then says which).
  bool Write(const uint8_t* data, size_t size);
  // Moves the position, as lseek does (SEEK_SET, SEEK_CUR, SEEK_END); the
  // new position, or -1 for a position before the start.
  int64_t Seek(int64_t offset, int whence);
  // The length, with what is gathered.
  int64_t Size() const { return size_; }

  // Puts what is gathered into the file: the new bytes at its end first,
  // then the changes to bytes already there. False after any failure.
  bool Commit();
  // The length the file has on the disk.
  int64_t Committed() const { return committed_; }

  // The room could not be kept: the disk (or the quota, or the file-size
  // limit) is nearly full. The recording should stop now and finish into
  // the room still held.
  bool RoomRunningOut() const { return room_error_ != 0; }
  int RoomError() const { return room_error_; }
  // The errno of the first failed write, or 0.
  int Error() const { return error_; }

  // Commits, gives back the room held past the end and closes; 0, or the
  // errno of the first failure (a file system may report a failed write
  // only at the close).
  int Close();
  // Closes and removes the file, if it is still the one created here.
  void Remove();

 private:
  // Holds disk space up to `end` (beyond the length, which stays).
  void HoldUpTo(int64_t end);
  bool WriteAt(const uint8_t* data, size_t size, int64_t at);
  bool CommitBehindVoid();
  bool GrowReserve(int64_t at_least);

  int fd_ = -1;
  std::string name_;
  int64_t position_ = 0;
  int64_t size_ = 0;       // the length, with what is gathered
  int64_t committed_ = 0;  // the length on the disk
  int64_t held_ = 0;       // space is held from 0 up to here
  int64_t room_ = 0;
  int64_t limit_ = -1;  // RLIMIT_FSIZE in bytes, or -1: none
  bool can_hold_ = true;
  int room_error_ = 0;
  int error_ = 0;
  std::vector<uint8_t> tail_;  // the bytes from committed_ to size_
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> changes_;  // below committed_
  size_t mark_offset_ = 0;
  uint8_t mark_flip_ = 0;
  bool ebml_reserve_ = false;
  int64_t reserve_ = 0;  // the Void's length past committed_, its header included
};
