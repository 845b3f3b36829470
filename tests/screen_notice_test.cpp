// The window's notices over its output: where the box goes, the glyphs of
// the ROM font enlarged by a whole factor and clipped to the output, and
// the notice's time on the clock its owner gives.
#include "host/picture/screen_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/pc/rom_font.h"

namespace {

constexpr uint32_t Untouched = 0x123456;

// An output of width x height words in a buffer with a margin of untouched
// words to the right (the pitch) and rows below, which no drawing may reach.
struct Output {
  int Width, Height;
  size_t Pitch;
  std::vector<uint32_t> Words;
  Output(int width, int height)
      : Width(width),
        Height(height),
        Pitch(static_cast<size_t>(width) + 5),
        Words(Pitch * static_cast<size_t>(height + 3), Untouched) {}
  uint32_t At(int x, int y) const { return Words[static_cast<size_t>(y) * Pitch + x]; }
};

// What a pixel of the box shows, worked from the font's bits directly: the
// text begins half a glyph across and two font rows down into the box, and
// each font pixel is a Scale x Scale square.
uint32_t ExpectedInBox(const std::string& text, const NoticeBox& box, int x, int y) {
  const int column = x - box.X - 4 * box.Scale, row = y - box.Y - 2 * box.Scale;
  if (column < 0 || row < 0 || row >= 16 * box.Scale) return NoticeBackground;
  const size_t cell = static_cast<size_t>(column / (8 * box.Scale));
  if (cell >= text.size()) return NoticeBackground;
  const uint8_t bits = RomFont8x16[static_cast<unsigned char>(text[cell]) * 16 + row / box.Scale];
  return (bits >> (7 - column / box.Scale % 8)) & 1 ? NoticeInk : NoticeBackground;
}

// Every word of the buffer: the box's pixels where box and output meet,
// untouched everywhere else (outside the box, and past the output's edges).
// Answers the ink pixels drawn.
int ExpectDrawn(const Output& out, const std::string& text, const NoticeBox& box) {
  int ink = 0;
  for (size_t i = 0; i < out.Words.size(); ++i) {
    const int x = static_cast<int>(i % out.Pitch), y = static_cast<int>(i / out.Pitch);
    const bool inside = x < out.Width && y < out.Height && x >= box.X && x < box.X + box.Width &&
                        y >= box.Y && y < box.Y + box.Height;
    const uint32_t expected = inside ? ExpectedInBox(text, box, x, y) : Untouched;
    if (out.Words[i] != expected) {
      ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << out.Words[i] << " for "
                    << expected;
      return ink;
    }
    ink += out.Words[i] == NoticeInk;
  }
  return ink;
}

// The factor is one for every 480 output rows, made smaller until the line
// fits the width with the corner's inset on both sides; the box is inset
// by one glyph's width, 8 font pixels, from the corner.
TEST(ScreenNotice, TheBoxGrowsByWholeFactorsWithTheOutput) {
  struct Case {
    size_t Characters;
    int Width, Height, Scale;
  };
  const Case cases[] = {
      {25, 960, 720, 1},     // the default window
      {25, 1920, 1080, 2},   // fullscreen on a 1080p screen
      {25, 3840, 2160, 4},   // 4K
      {25, 640, 400, 1},     // under 480 rows: still 1
      {25, 200, 100, 1},     // too narrow at any factor: 1, and clipped
      {100, 1920, 1080, 2},  // 100 x 16 + 32 + 16 = 1648 fits 1920
      {120, 1920, 1080, 1},  // 120 x 16 + 48 = 1968 does not: 1
      {130, 3840, 2160, 3},  // at 4: 133 x 32 = 4256 does not fit; at 3: 133 x 24 does
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Characters << " characters in " << c.Width << "x" << c.Height);
    const NoticeBox box = PlaceNotice(std::string(c.Characters, 'x'), c.Width, c.Height);
    const int s = c.Scale;
    EXPECT_EQ(box,
              (NoticeBox{8 * s, 8 * s, static_cast<int>(c.Characters) * 8 * s + 8 * s, 20 * s, s}));
  }
  EXPECT_EQ(PlaceNotice("", 960, 720).Scale, 0);
  EXPECT_EQ(PlaceNotice("saved", 0, 0).Scale, 0);
}

// Drawn on a small output: each font pixel a whole square of ink or
// background, the box clipped at the output's edges, and not a word
// written beyond them; a box with no factor draws nothing.
TEST(ScreenNotice, GlyphsAtAWholeFactorClippedToTheOutput) {
  struct Case {
    const char* What;
    int Width, Height;
    std::string Text;
    NoticeBox Box;
    bool Ink;  // some glyph pixel is within the output
  };
  const Case cases[] = {
      {"placed in a small output", 60, 32, "Hi!", PlaceNotice("Hi!", 60, 32), true},
      {"at 3, within the output", 120, 80, "ok", {5, 4, 2 * 24 + 24, 60, 3}, true},
      {"at 2, cut at the right and bottom", 40, 30, "saved", {10, 6, 5 * 16 + 16, 40, 2}, true},
      {"past the output entirely", 40, 30, "saved", {50, 40, 96, 40, 2}, false},
      {"codes the font leaves blank", 80, 40, "\x01\xC8", {0, 0, 2 * 8 + 8, 20, 1}, false},
      {"no factor", 40, 30, "saved", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Output out(c.Width, c.Height);
    DrawNotice(c.Text, c.Box, out.Words.data(), out.Pitch, out.Width, out.Height);
    const int ink = ExpectDrawn(out, c.Text, c.Box);
    EXPECT_EQ(ink > 0, c.Ink) << ink << " ink pixels";
  }
}

// The notice goes by the clock it is given, whatever the time of day: it
// shows for two seconds from its giving, a new one starts its time afresh,
// and one that has gone is gone once.
TEST(ScreenNotice, GoesAfterItsTimeOnTheClockGiven) {
  TimedNotice notice;
  EXPECT_EQ(notice.Text(), "");
  EXPECT_FALSE(notice.Expire(0));
  constexpr int64_t Given = 5'000'000'000, Time = TimedNotice::ShownNanoseconds;
  notice.Show("saved juliascape-0001.png", Given);
  EXPECT_FALSE(notice.Expire(Given + Time - 1));
  EXPECT_EQ(notice.Text(), "saved juliascape-0001.png");

  notice.Show("saved juliascape-0002.png", Given + Time - 1);  // just before the first goes
  EXPECT_FALSE(notice.Expire(Given + Time));
  EXPECT_EQ(notice.Text(), "saved juliascape-0002.png");
  EXPECT_TRUE(notice.Expire(Given + 2 * Time - 1));
  EXPECT_EQ(notice.Text(), "");
  EXPECT_FALSE(notice.Expire(Given + 3 * Time));

  notice.Show("paused", 0);
  notice.Clear();
  EXPECT_EQ(notice.Text(), "");
  EXPECT_FALSE(notice.Expire(Time));
  EXPECT_EQ(Time, 2'000'000'000);  // "about two seconds"
}

}  // namespace
