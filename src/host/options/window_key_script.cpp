/*
 * Turns a list of KEY@FRAME entries into key codes sorted by frame, then feeds them to the
 * keyboard buffer as frames end. Reading splits the text at commas, resolves each name to a
 * character code or an extended scan code, and sorts once at the end. Playing relies on that order
 * and on the cursor and frame counter held in the script itself, so a script is read first and
 * then played once per frame end.
 */
#include "host/options/window_key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/pc/key_buffer.h"

namespace {

struct NamedKey {
  std::string_view Name;
  uint8_t Character;
  uint8_t ScanCode;
};

constexpr NamedKey NamedKeys[] = {
    {"esc", KeyByte::Escape, 0},
    {"enter", KeyByte::Enter, 0},
    {"space", ' ', 0},
    {"tab", KeyByte::Tab, 0},
    {"backspace", KeyByte::Backspace, 0},
    {"comma", ',', 0},
    {"at", '@', 0},
    {"up", 0, ScanCode::Up},
    {"down", 0, ScanCode::Down},
    {"left", 0, ScanCode::Left},
    {"right", 0, ScanCode::Right},
    {"home", 0, ScanCode::Home},
    {"end", 0, ScanCode::End},
    {"pageup", 0, ScanCode::PageUp},
    {"pagedown", 0, ScanCode::PageDown},
    {"insert", 0, ScanCode::Insert},
    {"delete", 0, ScanCode::Delete},
};

// Only a is folded, so b must already be in lower case, as the names in NamedKeys are. The cast
// matters because tolower is undefined for a negative char.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

bool ReadKey(std::string_view name, KeyAtFrame& key) {
  // ',' and '@' part the script's entries and their frames: those keys are
  // written by name.
  if (name.size() == 1 && name[0] > ' ' && name[0] <= '~' && name[0] != ',' && name[0] != '@') {
    key.Character = static_cast<uint8_t>(name[0]);
    return true;
  }
  for (const NamedKey& named : NamedKeys)
    if (SameLetters(name, named.Name)) {
      key.Character = named.Character;
      key.ScanCode = named.ScanCode;
      return true;
    }
  // F1..F10 are scan codes 59..68.
  uint32_t f = 0;
  const char* end = name.data() + name.size();
  if (name.size() >= 2 && (name[0] == 'f' || name[0] == 'F')) {
    const auto [stop, error] = std::from_chars(name.data() + 1, end, f);
    // Requiring stop == end refuses "f5x", and the test for '0' refuses "f05", which would
    // otherwise read as 5.
    if (error == std::errc{} && stop == end && f >= 1 && f <= 10 && name[1] != '0') {
      key.ScanCode = static_cast<uint8_t>(ScanCode::F1 + (f - 1));
      return true;
    }
  }
  return false;
}

}  // namespace

// On a refusal script may still hold the entries read before the bad one, unsorted, so it is good
// only when the result is empty.
std::string ReadKeyScript(std::string_view text, KeyScript& script) {
  script = {};
  if (text.empty()) return "expected KEY@FRAME, ... (such as a@200,1@900)";
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view entry = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t at = entry.rfind('@');
    KeyAtFrame key;
    const std::string_view frame = at == std::string_view::npos ? "" : entry.substr(at + 1);
    const char* end = frame.data() + frame.size();
    // A frame number too large for 32 bits comes back as an error and is refused, not wrapped.
    const auto [stop, error] = std::from_chars(frame.data(), end, key.Frame);
    const bool frame_read = !frame.empty() && error == std::errc{} && stop == end && key.Frame >= 1;
    if (at == std::string_view::npos || !frame_read || !ReadKey(entry.substr(0, at), key))
      return "expected KEY@FRAME, ... (such as a@200,1@900), not '" + std::string(entry) + "'";
    script.Keys.push_back(key);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The sort is stable, so "b@5,a@2,c@5" plays as a, b, c: PlayKeyScript needs rising frames, and
  // equal frames keep their written order.
  std::stable_sort(script.Keys.begin(), script.Keys.end(),
                   [](const KeyAtFrame& a, const KeyAtFrame& b) { return a.Frame < b.Frame; });
  return {};
}

bool KeyScriptEnds(const KeyScript& script) {
  return std::any_of(script.Keys.begin(), script.Keys.end(),
                     [](const KeyAtFrame& key) { return key.Character == KeyByte::Escape; });
}

void PlayKeyScript(KeyScript& script) {
  if (script.Typed == script.Keys.size()) return;
  ++script.Counted;
  while (script.Typed < script.Keys.size() && script.Keys[script.Typed].Frame <= script.Counted) {
    const KeyAtFrame& key = script.Keys[script.Typed];
    const bool typed = key.Character != 0 ? KeyBufferPushCharacter(key.Character)
                                          : KeyBufferPushExtended(key.ScanCode);
    // Typed is not advanced, so the next call tries this same key again and no later key overtakes
    // it.
    if (!typed) return;  // the buffer is full: at the next frame end
    ++script.Typed;
  }
}
