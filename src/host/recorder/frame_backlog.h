// The recorder's backlog: the frames handed over and not yet taken for
// compression, oldest first. A program whose retrace must never wait hands
// every frame over at once, however far the encoder is behind (a slow
// machine, a busy one): the backlog then grows, in memory up to a bound and
// past it losslessly in a temporary file beside the recording, which has no
// name (it is gone with the process) and is emptied whenever every frame in
// it has been read back.
//
// Not thread-safe: the session calls it under its lock, but for Read,
// which only reads the file (pread) and is called outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/pc/default_palette.h"
#include "platform.h"

// One refresh as handed over: the 64000 index bytes and the palette.
struct RawFrame {
  std::array<uint8_t, ScreenPixels> Screen;
  DacPalette Palette;
};

class FrameBacklog {
 public:
  // directory: where the temporary file is made, the recording's own.
  // memory_bound: the bytes of frames held in memory before the file is
  // used.
  FrameBacklog(std::string directory, int64_t memory_bound);
  ~FrameBacklog();
  FrameBacklog(const FrameBacklog&) = delete;
  FrameBacklog& operator=(const FrameBacklog&) = delete;

  size_t Size() const { return frames_.size(); }
  bool Empty() const { return frames_.empty(); }
  // Frames in the temporary file, still to be read back.
  size_t InFile() const { return in_file_; }

  // Adds a frame at the end: in memory while the bound allows (or always,
  // with bounded false), else in the file. False when it could be held in
  // neither (no memory; the file could not be made or written: a full
  // disk, the file-size limit); nothing was added then, and a later call,
  // once frames have been taken, can succeed.
  bool Push(const uint8_t* screen, const DacLevels* palette, bool bounded);

  // The oldest frame, taken: its pixels in memory, or where they are in
  // the file (Read them, then give the frame back with Done either way).
  struct Taken {
    std::unique_ptr<RawFrame> Frame;
    int64_t Offset = -1;
  };
  Taken Pop();
  // Reads a frame Pop gave from the file into `frame`; false on a failed
  // read (errno in *error).
  bool Read(int64_t offset, RawFrame& frame, int* error) const;
  // A taken frame is done with: its memory is kept for the next ones, its
  // place in the file freed.
  void Done(Taken taken);

 private:
  bool OpenFile();

  std::string directory_;
  int64_t memory_bound_;
  int64_t in_memory_ = 0;  // bytes of the frames held in memory
  std::deque<Taken> frames_;
  std::vector<std::unique_ptr<RawFrame>> spare_;  // memory to reuse
  int fd_ = -1;
  bool file_failed_ = false;
  int64_t file_end_ = 0;  // where the next frame goes
  size_t in_file_ = 0;    // frames written to the file and not yet done
};
