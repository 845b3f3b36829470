// A recorder's module of another version: its table says so and holds no
// function. A program must refuse it before it calls anything of it.
#include "host/recorder/video_encoding.h"

extern "C" __attribute__((visibility("default"))) const VideoEncodingTable* scape_video_encoding() {
  static const VideoEncodingTable table = [] {
    VideoEncodingTable t{};
    t.Version = VideoEncodingVersion + 1;
    t.Size = sizeof t;
    return t;
  }();
  return &table;
}
