#include "host/options/window_shown_text.h"

#include <cstdint>

namespace window_host {
namespace {

// The length of the well-formed UTF-8 character at text[at] whose code
// point is 0x80 or above and no C1 control, or 0 when the bytes there are
// no such character (a stray or missing continuation byte, an overlong
// form, a surrogate, beyond U+10FFFF).
size_t PrintableCharacterAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t code = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  const bool c1 = code <= 0x9F, surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < least || code > 0x10FFFF || c1 || surrogate ? 0 : length;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<uint8_t>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') shown += '\\';
      shown += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c >= 0x80) {
      if (const size_t length = PrintableCharacterAt(text, at); length > 0) {
        shown.append(text.substr(at, length));
        at += length;
        continue;
      }
    }
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += '\\';
      shown += static_cast<char>('0' + (c >> 6));
      shown += static_cast<char>('0' + (c >> 3 & 7));
      shown += static_cast<char>('0' + (c & 7));
    }
    ++at;
  }
  return shown;
}

}  // namespace window_host
