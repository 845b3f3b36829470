// A user's text as a message shows it: a value, an option or a file name
// echoed on standard error or in a settings file's comment stays on its
// one line and sends the terminal nothing but text.
#pragma once

#include <string>
#include <string_view>

namespace window_host {

// The text with every byte that is not printable text written as a C
// escape: \n, \r and \t by name, the other control characters (C0, DEL,
// the C1 characters U+0080 to U+009F) and the bytes of no well-formed
// UTF-8 character as \ooo, each byte in three octal digits (ESC is
// \033). A backslash is \\, so that what is shown reads one way only.
// Printable ASCII and the rest of UTF-8 are shown as they are.
std::string ShownText(std::string_view text);

}  // namespace window_host
