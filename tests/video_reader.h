// Reads a recording back with FFmpeg's libraries, as a player would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DecodedVideo {
  bool Opened = false;
  std::string CodecName;  // "png", "h264"
  int Width = 0, Height = 0;
  int SampleAspectNum = 0, SampleAspectDen = 0;
  int TimeBaseNum = 0, TimeBaseDen = 0;  // the stream's
  double FrameRate = 0;                  // as the container gives it
  bool DurationKnown = false;            // the container holds the run's length
  std::vector<int64_t> Pts;              // each decoded frame's, in the time base
  std::vector<bool> Key;                 // each frame's packet was a key frame
  // The pictures kept (see ReadVideo): 0x00RRGGBB words, Width a row. A
  // palette frame is looked up in its palette; a YUV frame is converted as
  // its BT.709 limited-range tags say.
  std::vector<std::vector<uint32_t>> Pictures;
  int DecodeErrors = 0;
};

// Decodes every frame of the file; keeps the pictures of the frames for
// which keep(n) is true (all when it is empty).
DecodedVideo ReadVideo(const std::string& path, const std::function<bool(int)>& keep = {});
