#include "render/title_strip.h"

#include <numbers>

#include "platform.h"
#include "render/exact_sine.h"
#include "shared_state.h"
#include "vga/outlined_text.h"

uint16_t StripPhaseX;
uint16_t StripPhaseY;

namespace {

constexpr const char* BannerText = "Quindravolette is back!               ";  // 38 characters
constexpr int BannerBytes = 16 * ScreenWidth;                                 // 5120: rows 0..15
constexpr int PatternRows = 48;
constexpr int FirstStripRow = 84;

constexpr double pi = std::numbers::pi;

}  // namespace

void BuildTitleStrip() {
  for (int i = 0; i < BannerBytes; ++i) VgaScreen[i] = 0;
  DrawOutlinedText(0, 0, BannerText);
  for (int i = 0; i < BannerBytes; ++i) TitleStrip[i] = VgaScreen[i];

  // Both sine terms lie within -3..3 and never reach 6 together, so the
  // stored values are 1..11.
  for (int y = 0; y < PatternRows; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const double wave = 3 * ExactSine(x / 45.0 * pi) + 3 * ExactSine(y / 8.0 * pi);
      TitleStrip[(16 + y) * ScreenWidth + x] = static_cast<uint8_t>(static_cast<int>(wave) + 6);
    }
  }
}

int TitleStripWindow(uint16_t phase_x, uint16_t phase_y) {
  const int dx = static_cast<int>(ExactSine(phase_x / 180.0 * pi) * 30 + 30);  // 0..60
  const int dy = static_cast<int>(ExactSine(phase_y / 180.0 * pi) * 20 + 20);  // 0..40
  // The pattern repeats every 16 rows, so dy is folded into pattern rows
  // 0..15; the window starts at pattern row dy mod 16, column dx.
  return (dy * ScreenWidth + dx) % BannerBytes + BannerBytes;
}

void DrawTitleStrip() {
  // The window from the phases before they advance.
  const int window = TitleStripWindow(StripPhaseX, StripPhaseY);

  StripPhaseX = (StripPhaseX + 2) % 360;
  StripPhaseY = (StripPhaseY + 3) % 360;

  // One linear run of 5120 pattern bytes: a screen row's last dx columns
  // continue with the next pattern row. Banner bytes are 0, 230 or 234 and
  // pattern bytes 1..11, so no sum passes 245.
  uint8_t* out = VgaScreen + FirstStripRow * ScreenWidth;
  for (int d = 0; d < BannerBytes; ++d)
    out[d] = static_cast<uint8_t>(TitleStrip[d] + TitleStrip[window + d]);
}
