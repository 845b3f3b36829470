// The recorder's module: the FFmpeg side of the recordings (video_encoding.cpp)
// is a shared object of its own, scape-video-encoding.so, which a program
// loads only when a recording starts (recorder_module.cpp). A run that
// records nothing, nearly every run, maps none of FFmpeg's libraries: linked
// into the window program they were 105 of the 160 shared objects loaded at
// every start, and 20 MB of its 34 MB.
//
// The program and the module meet in this table of plain functions, which
// the module's one exported function (VideoEncodingEntryName) hands out. No
// FFmpeg type appears here, nor anything else that the two builds would have
// to agree on beyond this file: the table begins with its version and its
// size, and a program uses a module's table only when both are its own (a
// module of another version is refused with one line: a partial upgrade, or
// the package upgraded under a running program).
//
// A session is what the module keeps of one recording; VideoRecorder
// (video_recorder.h) is the program's side of it and says what each call
// does. Every function but Open is given a session that Open returned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/pc/default_palette.h"

extern "C" {

struct VideoSession;  // the module's, never looked into by the program

struct VideoEncodingTable {
  // Every version's table begins with these two, so that they can be read
  // from a module of any version.
  uint32_t Version;  // VideoEncodingVersion of the module's build
  uint32_t Size;     // sizeof(VideoEncodingTable) there

  // Starts a recording into a new file of the given name: format a
  // VideoFormat, threads as RecorderSettings::Threads, flags any of
  // VideoNeverWait, VideoMonitorLook and VideoMonitorBorder, the .mp4's
  // picture width x height (each even; 0 x 0 for 1440 x 1080). Null only
  // without memory. When Failure then gives a text,
  // nothing was started and no file is left: the session is only to be
  // asked NameTaken and to be closed.
  VideoSession* (*Open)(const char* name, int format, int threads, int flags, int width,
                        int height);
  // The file could not be created because the name is taken.
  bool (*NameTaken)(VideoSession* session);
  // Hands one refresh over: 64000 index bytes and 256 palette entries.
  bool (*AddFrame)(VideoSession* session, const uint8_t* screen, const DacLevels* palette);
  // Ends the recording (no frame is added after the first call) and
  // answers 1 once the file is finished, within the milliseconds given
  // (negative: however long it takes), else 0: to be called again.
  int (*FinishWithin)(VideoSession* session, int milliseconds);
  // Ends the recording and waits until the file is finished; true when
  // all went well.
  bool (*Finish)(VideoSession* session);
  // The frames handed over, and those given to the muxer.
  void (*Progress)(VideoSession* session, int64_t* handed, int64_t* written);
  int64_t (*Frames)(VideoSession* session);
  // The failure text (without the file's name), or "": at most size - 1
  // bytes of it and a 0 are put into text; answers its whole length, as
  // snprintf does.
  size_t (*Failure)(VideoSession* session, char* text, size_t size);
  // Finishes the recording if that is not done yet, and frees the session.
  void (*Close)(VideoSession* session);
};

// The module's exported function: the table, which lives as long as the
// module.
using VideoEncodingEntry = const VideoEncodingTable* (*)();

}  // extern "C"

constexpr const char* VideoEncodingEntryName = "scape_video_encoding";

// Raised whenever the table, or what one of its functions means, changes.
constexpr uint32_t VideoEncodingVersion = 3;

// Open's flag: the caller's refreshes must never wait for the recording
// (a window): every frame is taken at once, however far behind the
// encoder is, and the recorder's threads run below the caller's priority.
constexpr int VideoNeverWait = 1;
// Open's flags for the .mp4: its picture is the monitor's look
// (monitor_look.h) rather than the sharp one, with the overscan border or
// without. The .mkv is the display memory whatever they say.
constexpr int VideoMonitorLook = 2;
constexpr int VideoMonitorBorder = 4;
