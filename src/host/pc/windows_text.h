// Text between the program's UTF-8 and Windows' UTF-16, for the wide
// calls, with which a file or folder of any name can be reached.
#pragma once

#include <string>
#include <string_view>

// Invalid UTF-8 becomes U+FFFD, as Windows converts it.
std::wstring WideText(std::string_view text);
std::string Utf8Text(std::wstring_view text);
