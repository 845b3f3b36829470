// The file a recording is written to.
//
// It is created exclusively, so an existing file (or link) of the name is
// never opened, emptied or replaced. While it grows, disk space is held
// beyond what has been written, enough for what the recording's end still
// has to write (the encoder's last pictures, the index, the trailer): when
// the space to hold more runs out, the recording is told to stop while that
// room is still there, so the file it leaves is complete and plays. The
// room is held without changing the file's length (fallocate's
// FALLOC_FL_KEEP_SIZE) and given back when the file is closed.
//
// On a file system that cannot hold space ahead (EOPNOTSUPP), a full disk
// shows only as a failed write: the file then ends where the write failed.
//
// Writes go where Seek put the position, as a muxer's output needs; the
// file is never read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  // room held ahead is kept at least this large from the next write on.
  void KeepRoom(int64_t bytes) { room_ = bytes; }

  // Writes at the position and moves it on. False after any failure, this
  // one or an earlier one (Error() then says which).
  bool Write(const uint8_t* data, size_t size);
  // Moves the position, as lseek does (SEEK_SET, SEEK_CUR, SEEK_END); the
  // new position, or -1 for a position before the start.
  int64_t Seek(int64_t offset, int whence);
  int64_t Size() const { return size_; }

  // The room could not be kept: the disk (or the quota) is nearly full. The
  // recording should stop now and finish into the room still held.
  bool RoomRunningOut() const { return room_error_ != 0; }
  int RoomError() const { return room_error_; }
  // The errno of the first failed write, or 0.
  int Error() const { return error_; }

  // Gives back the room held past the end and closes; 0, or the errno of
  // the close (a file system that reports a failed write late).
  int Close();
  // Closes and removes the file, if it is still the one created here.
  void Remove();

 private:
  // Holds disk space up to `end` (beyond the length, which stays).
  void HoldUpTo(int64_t end);

  int fd_ = -1;
  std::string name_;
  int64_t position_ = 0;
  int64_t size_ = 0;
  int64_t held_ = 0;  // space is held from 0 up to here
  int64_t room_ = 0;
  bool can_hold_ = true;
  int room_error_ = 0;
  int error_ = 0;
};
