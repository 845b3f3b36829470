/*
 * Places a line of text in a box near the output's top left corner, draws it there from a bitmap
 * font, and times how long it stays. DrawNotice relies on the scale PlaceNotice stored in the box.
 * TimedNotice reads no clock: its caller passes the time to both Show and Expire.
 */
#include "host/picture/screen_notice.h"

#include <algorithm>
#include <utility>

#include "host/pc/rom_font.h"

namespace {

constexpr int GlyphWidth = 8, GlyphHeight = 16;
constexpr int RowsPerScale = 480;

// The box at a factor: inset from the corner by one glyph's width, the
// text padded by half a glyph across and two font rows down.
NoticeBox BoxAt(size_t characters, int scale) {
  const int text_width = static_cast<int>(characters) * GlyphWidth * scale;
  return {GlyphWidth * scale, GlyphWidth * scale, text_width + GlyphWidth * scale,
          (GlyphHeight + 4) * scale, scale};
}

}  // namespace

NoticeBox PlaceNotice(std::string_view text, int output_width, int output_height) {
  if (text.empty() || output_width <= 0 || output_height <= 0) return {};
  int scale = std::max(1, output_height / RowsPerScale);
  // Scale 1 is taken untested, so a long text may overrun the output; 40 characters at scale 3
  // need 1032 pixels, insets included.
  for (; scale > 1; --scale) {
    const NoticeBox box = BoxAt(text.size(), scale);
    if (box.X + box.Width + box.X <= output_width) break;  // the inset on both sides
  }
  return BoxAt(text.size(), scale);
}

void DrawNotice(std::string_view text, const NoticeBox& box, uint32_t* output, size_t pitch,
                int width, int height) {
  // Also keeps the divisions by s below from dividing by zero.
  if (box.Scale <= 0) return;
  const int s = box.Scale;
  const int left = std::clamp(box.X, 0, width), right = std::clamp(box.X + box.Width, 0, width);
  const int top = std::clamp(box.Y, 0, height), bottom = std::clamp(box.Y + box.Height, 0, height);
  const int text_x = box.X + GlyphWidth / 2 * s, text_y = box.Y + 2 * s;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = output + static_cast<size_t>(y) * pitch;
    const int font_row = (y - text_y) / s;  // meaningful only within the text's rows
    // Division truncates towards zero, so rows just above the text also give font_row 0; y must be
    // tested itself.
    const bool in_text = y >= text_y && font_row < GlyphHeight;
    for (int x = left; x < right; ++x) {
      uint32_t colour = NoticeBackground;
      const int column = x - text_x;
      if (in_text && column >= 0) {
        const size_t cell = static_cast<size_t>(column / (GlyphWidth * s));
        // The right padding lies past the last character.
        if (cell < text.size()) {
          const auto code = static_cast<unsigned char>(text[cell]);
          const uint8_t bits = RomFont8x16[code * GlyphHeight + static_cast<size_t>(font_row)];
          // At scale 2, column 19 is cell 1, font column 1, mask 0x40.
          if ((bits & (0x80 >> (column / s % GlyphWidth))) != 0) colour = NoticeInk;
        }
      }
      row[x] = colour;
    }
  }
}

void TimedNotice::Show(std::string text, int64_t now_ns) {
  text_ = std::move(text);
  ends_ = now_ns + ShownNanoseconds;
}

bool TimedNotice::Expire(int64_t now_ns) {
  // Empty text returns false, so each expiry is reported once.
  if (text_.empty() || now_ns < ends_) return false;
  text_.clear();
  return true;
}
