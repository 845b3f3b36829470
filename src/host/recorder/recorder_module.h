// Finding and loading the recorder's module (video_encoding.h), once per
// process, when the first recording starts.
//
// The module is looked for only where the program's own file is
// (/proc/self/exe): beside it, as in the build tree, and at the fixed way
// from its folder to where it is installed (bin/ or games/ to
// LIBDIR/scape/). Nothing the user or the environment sets can make a
// program load other code: not the current directory, not LD_LIBRARY_PATH
// (the module is loaded by its full path, and its own libraries, FFmpeg's,
// are found as any program's are).
#pragma once

#include <string>

struct VideoEncodingTable;

// The module's table, loaded now if it is not yet; null when it cannot be
// had, with failure the one line that says why, the module named by its
// file name ("scape-video-encoding.so: cannot open shared object file: No
// such file or directory"). A file that is not a whole module for this
// machine (cut short, another machine's, no ELF file) is refused before it
// is loaded (host/elf/shared_object_check.h). A module that failed is
// tried again next time; one that loaded stays loaded.
const VideoEncodingTable* LoadVideoEncoding(std::string& failure);
