// Whether a file can be loaded as a shared object into this program, by
// its own ELF headers, before the dynamic loader maps it.
//
// The loader maps a module's segments from the file, and a page of a
// mapping that lies past the file's end is a SIGBUS when it is touched: a
// module cut short (a copy stopped half way, a full disk while it was
// installed) would end the program with no word, in the middle of a
// flight. Read first, the headers tell how long the file must be: every
// loaded segment and every section with bytes in the file, and both tables
// of headers, must lie within it. A file that is no ELF file, or is one
// for another machine, is told too.
#pragma once

#include <string>

// Why the open file cannot be loaded into this program, or "" when its
// headers say it can: "the file is cut short (20000 of 106376 bytes)",
// "not a shared object (no ELF header)", ... The file is read with pread
// (its position does not move); nothing of it is run or mapped.
std::string SharedObjectFault(int fd);
