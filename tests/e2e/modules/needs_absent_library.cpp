// A recorder's module that needs a library that cannot be found
// (absent_library.cpp), as the real one is when one of FFmpeg's libraries
// has been removed: loading it fails before anything of it runs.
#include "host/recorder/video_encoding.h"

int AbsentLibraryAnswer();

extern "C" __attribute__((visibility("default"))) const VideoEncodingTable* scape_video_encoding() {
  AbsentLibraryAnswer();  // what makes the library needed
  return nullptr;
}
