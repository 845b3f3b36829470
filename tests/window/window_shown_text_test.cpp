// The user's text as messages show it: every byte that is not printable
// text escaped, C-like, and nothing else changed.
#include "host/options/window_shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using window_host::ShownText;

struct Shown {
  std::string Text, Is;
};

TEST(ShownText, EscapesWhatIsNoPrintableTextAndNothingElse) {
  const Shown cases[] = {
      {"", ""},
      {"flight.mkv", "flight.mkv"},
      {" ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}", " ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}"},
      {"a\\b", "a\\\\b"},  // a backslash doubled: "\n" shown is a line break, never the text
      {"\n\r\t", "\\n\\r\\t"},
      {std::string("\0\001\007\010\013\014\033\037\177", 9),
       "\\000\\001\\007\\010\\013\\014\\033\\037\\177"},
      {"\033]0;x\007x", "\\033]0;x\\007x"},
      // UTF-8 as it is: two, three and four bytes, from the first to the last.
      {"gr\xc3\xb6\xc3\x9f"
       "e",
       "gr\xc3\xb6\xc3\x9f"
       "e"},
      {"\xc2\xa0\xdf\xbf", "\xc2\xa0\xdf\xbf"},
      {"\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf", "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      // The C1 controls U+0080 and U+009F (CSI is U+009B), in UTF-8.
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\302\\200\\302\\233\\302\\237"},
      // Bytes of no character: a stray continuation, a lead byte cut short
      // or at the end, overlong forms, a surrogate, beyond U+10FFFF, bytes
      // never in UTF-8.
      {"\x80", "\\200"},
      {"\xc3x", "\\303x"},
      {"\xe2\x82", "\\342\\202"},
      {"\xc0\xaf\xc1\xbf", "\\300\\257\\301\\277"},
      {"\xe0\x9f\xbf", "\\340\\237\\277"},
      {"\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},
      {"\xed\xa0\x80", "\\355\\240\\200"},
      {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
      {"\xf5\xfe\xff", "\\365\\376\\377"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.Is);
    EXPECT_EQ(ShownText(c.Text), c.Is);
  }
}

}  // namespace
