// Recordings: the flight as a video, one frame for each refresh.
//
// Two forms, chosen by the file's extension:
//
// - ".mkv", lossless: each frame is a palette PNG of the 320 x 200 index
//   bytes with the refresh's 256 colours (levels made 8-bit as the window
//   shows them), in Matroska. Decoded, a frame is the refresh's picture
//   byte for byte. Frames are independent, so they are compressed on
//   several threads at once and still stored in order. Pixels are shown 5
//   wide by 6 tall (sample aspect 5:6), which makes the picture 4:3.
// - ".mp4", for sharing: H.264 (yuv420p, BT.709) of the picture enlarged to
//   1440 x 1080 (or the size the settings give) with the window's sharp
//   scaling, or drawn as the monitor showed it (monitor_look.h, the same
//   look as the window's --monitor=crt), in MP4 with the index in front, as
//   browsers and phones play it.
//
// Both run at the display's rate, 25175000 / (800 x 449) = 125875 / 1796
// refreshes a second: frame n is stamped n x 1796 / 125875 s, exactly in
// MP4 (its time scale is 125875 a second), and to the nearest millisecond in
// Matroska, whose stamps are whole milliseconds: each stamp is within 0.5 ms
// of the true time, and the error never adds up.
//
// Which palette a frame gets: the palette as the refresh ends, when the
// retrace begins, the same one for all 200 rows. The window shows a row in
// the palette the beam found there, which differs only where a colour is
// written while the refresh is being scanned; the engine writes its colours
// right after a retrace, in the first few of the 449 lines, so at most the
// top rows of a frame with the timing colours on differ (and, once, the
// refresh in which the first fade-out step follows the precalculation). Where the beam is
// depends on the host's clock, so beam-timed rows would make a recording in
// the window differ from the same run recorded without one; one palette a
// refresh is also what makes the palette PNG form possible.
//
// A recording is never lost, and never holds up a flight that must keep
// its pace:
// - the file is created exclusively (an existing file is never replaced);
// - compression and writing happen on threads of the recorder's own. With
//   NeverWait (the window) AddFrame only hands the frame over, however far
//   behind the encoder is: the frames wait in memory up to a bound and past
//   it in a temporary file beside the recording, and the recorder's threads
//   run below the caller's priority. Without it (no window) AddFrame waits
//   once a few frames are held, so that the run goes as fast as the
//   encoder;
// - the file is written a whole unit at a time (a Matroska cluster, an MP4
//   fragment of half a second), so that a run killed outright (SIGKILL, a
//   crash) leaves a file that plays up to its last unit;
// - when the disk fills, the recording stops by itself while room held for
//   its end is still there (recording_file.h): the file is finished and
//   plays, AddFrame answers false, Failure() gives the one line to report,
//   and the caller goes on without it;
// - Finish writes the rest and the trailer. It must be called on every way a
//   run ends; the destructor calls it too. A recording that got no frame
//   at all leaves no file.
//
// The encoding is done by the recorder's module (video_encoding.h), which
// the first recording to start loads: the class is the program's front of
// it. A module that is missing or cannot be loaded (one of FFmpeg's
// libraries gone), or is of another version, is a failure to start like any
// other, its line naming the file that is missing; the unknown extension
// is refused without loading anything.
//
// Nothing here is async-signal-safe: Finish takes locks, joins a thread,
// allocates and writes through FFmpeg. A signal handler must only set a
// flag (volatile std::sig_atomic_t) that the main flow polls; the main flow
// then finishes the recording and ends the program. A host's ExitProgram
// calls FinishRecording-like code before _exit, so that every end that
// passes there (Esc, a closed window, a frame limit, Ctrl+C, a run-time
// error) leaves a finished file. A run killed outright (SIGKILL, a crash)
// leaves the .mkv playable up to its last cluster (a second at most lost);
// an .mp4 needs its trailer to play.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/pc/default_palette.h"

struct VideoEncodingTable;
struct VideoSession;

enum class VideoFormat {
  Lossless,  // .mkv
  Sharing,   // .mp4
};

// The format the file name's extension asks for (".mkv", ".mp4", in any
// case), or none.
std::optional<VideoFormat> VideoFormatOfName(const std::string& name);

// The extension a format's files are given: ".mkv" or ".mp4".
const char* VideoExtension(VideoFormat format);

struct RecorderSettings {
  // How many threads compress frames at once; 0: one for each core this
  // process may run on.
  int Threads = 0;
  // The caller's refreshes must keep their pace (a window): AddFrame never
  // waits, and the recorder's threads run below the caller's priority.
  bool NeverWait = false;
  // The .mp4's picture: the sharp one or the monitor's look (with the
  // overscan border or without), at Width x Height (each even).
  bool MonitorLook = false;
  bool MonitorBorder = true;
  int Width = 1440, Height = 1080;
};

class VideoRecorder {
 public:
  // Starts a recording into a new file of the given name, its format from
  // the extension. On failure (an unknown extension, a file that exists, a
  // directory that cannot be written, no room) there is no recorder,
  // failure holds one line that says why, and no file is left. The file is
  // made at path when one is given (the name made absolute, for a caller
  // that changes its directory), while the lines and Name() keep the name
  // as the user gave it.
  static std::unique_ptr<VideoRecorder> Start(const std::string& name,
                                              const RecorderSettings& settings,
                                              std::string& failure, const std::string& path = {});

  // Starts a recording into the first free of stem-0001.mkv,
  // stem-0002.mkv, ... (or .mp4), the screenshots' naming; a name taken
  // meanwhile by someone else is skipped, never replaced.
  static std::unique_ptr<VideoRecorder> StartNumbered(const std::string& stem, VideoFormat format,
                                                      const RecorderSettings& settings,
                                                      std::string& failure);

  ~VideoRecorder();  // finishes, if not yet done
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Adds one refresh: screen is its 64000 index bytes (VgaScreen), palette
  // its colours as the refresh ended; both are copied at once. True while
  // recording; false once the recording has stopped by itself (a full disk,
  // a failed write): Failure() then says why, and Finish (or the
  // destructor) waits for the file to be finished.
  bool AddFrame(const uint8_t* screen, const DacPalette& palette);

  // Writes the frames still being compressed, the index and the trailer,
  // and closes the file. True when all of that went well; otherwise
  // Failure() says what went wrong. Later calls only answer again.
  bool Finish();
  // Finish in steps, for a caller that shows how far it is: ends the
  // recording and answers true once the file is finished, false if it is
  // not within the milliseconds given (call again, or Finish).
  bool FinishWithin(int milliseconds);

  const std::string& Name() const;
  VideoFormat Format() const;
  // Frames accepted by AddFrame so far.
  int64_t Frames() const;
  // Of those, the frames given to the muxer: in the file, or in the unit
  // (a cluster, a fragment) it puts into the file next.
  int64_t FramesWritten() const;
  // Empty, or the one line to report: the file, what happened, why.
  std::string Failure() const;

 private:
  VideoRecorder(const VideoEncodingTable& encoding, VideoSession* session, std::string name,
                VideoFormat format);
  static std::unique_ptr<VideoRecorder> Begin(const VideoEncodingTable& encoding,
                                              const std::string& name, const std::string& path,
                                              VideoFormat format, const RecorderSettings& settings,
                                              std::string& failure, bool& name_taken);
  const VideoEncodingTable& encoding_;
  VideoSession* session_;  // the module's, closed by the destructor
  std::string name_;
  VideoFormat format_;
};
