// A notice over the picture ("saved juliascape-0001.png"): one line in the
// PC's own 8x16 font, bright white on black, in the output's top left
// corner. It is drawn onto the output pixels after the picture is scaled,
// its glyphs enlarged by a whole factor that suits the output, so that it
// reads the same at any size, and it never reaches the display memory: no
// screenshot or recording holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The notice's box in the output: the text inset by half a glyph across
// and an eighth of one down. It may reach past the output's right edge
// (a long line in a small window) and is clipped there.
struct NoticeBox {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int Scale = 0;  // each font pixel a Scale x Scale square; 0: nothing to draw
  bool operator==(const NoticeBox&) const = default;
};

constexpr uint32_t NoticeInk = 0xFFFFFF;  // the VGA's bright white
constexpr uint32_t NoticeBackground = 0x000000;

// Where the text goes in an output of the given size. The factor is one
// for every 480 output rows (a 640 x 480 screen showed the font at 1), at
// least 1, and smaller while the line would not fit the width. An empty
// text or output has no box (Scale 0).
NoticeBox PlaceNotice(std::string_view text, int output_width, int output_height);

// Draws the box and its text into the output, width x height words of
// 0x00RRGGBB, pitch words apart row to row; nothing outside the output is
// touched. Codes the font does not draw are blank cells.
void DrawNotice(std::string_view text, const NoticeBox& box, uint32_t* output, size_t pitch,
                int width, int height);

// A notice's time: about two seconds from when it is given, on the clock
// its owner keeps and gives here (nanoseconds), so that it goes by the
// program's own clock.
class TimedNotice {
 public:
  static constexpr int64_t ShownNanoseconds = 2'000'000'000;
  void Show(std::string text, int64_t now_ns);
  void Clear() { text_.clear(); }
  // Lets the notice go once its time is up; true when it went now.
  bool Expire(int64_t now_ns);
  const std::string& Text() const { return text_; }  // empty: none shown

 private:
  std::string text_;
  int64_t ends_ = 0;
};
