#include "driver/frame_loop.h"

#include <numbers>

#include "platform.h"
#include "render/exact_sine.h"
#include "render/ray_table.h"
#include "render/sky_plane.h"
#include "render/title_strip.h"
#include "render/voxel_caster.h"

CameraState Camera;
uint8_t LandscapeLayer;
uint8_t SkyLayer;
uint8_t TitleLayer;
uint8_t Autopilot;
uint8_t TimingColours;
uint16_t PhaseX;
uint16_t PhaseY;
uint16_t PhaseTurn;
uint8_t LastKey;
bool QuitRequested;

namespace {

// Key bytes the flight acts on.
namespace Key {
constexpr uint8_t Extended = 0;
constexpr uint8_t Escape = 27;
constexpr uint8_t Comma = ',', Period = '.';
constexpr uint8_t One = '1', Two = '2', Three = '3';
constexpr uint8_t UpperA = 'A', LowerA = 'a', UpperI = 'I', LowerI = 'i';
constexpr uint8_t ScanLeft = 75, ScanRight = 77, ScanUp = 72, ScanDown = 80;
}  // namespace Key

// With the timing colours on, entry 0 (the background and the VGA border)
// shows which stage of the frame the display had reached.
void TimingColour(uint8_t red, uint8_t green, uint8_t blue) {
  if (TimingColours) SetDacColour(0, red, green, blue);
}

// amplitude * sin(phase / period * pi), truncated toward zero.
int16_t SineCurve(uint16_t phase, double period, double amplitude) {
  return static_cast<int16_t>(amplitude * ExactSine(phase / period * std::numbers::pi));
}

void Toggle(uint8_t& layer) { layer = layer ? 0 : 1; }

// One step toward 0, then the limit, as the manual controls damp and clamp.
int16_t DampAndClamp(int16_t velocity, int16_t limit) {
  if (velocity < 0) ++velocity;
  if (velocity > 0) --velocity;
  if (velocity < -limit) velocity = static_cast<int16_t>(-limit);
  if (velocity > limit) velocity = limit;
  return velocity;
}

}  // namespace

void UpdateControls() {
  if (LastKey == Key::UpperA || LastKey == Key::LowerA) {
    if (!Autopilot) {
      Autopilot = 1;
    } else {
      Autopilot = 0;
      Camera.VelHeading = 0;
    }
  }

  if (Autopilot) {
    Camera.VelX = SineCurve(PhaseX, 360, 3);
    Camera.VelY = SineCurve(PhaseY, 400, 3);
    Camera.VelHeading = SineCurve(PhaseTurn, 125, 17);
    PhaseX = (PhaseX + 1) % 720;
    PhaseY = (PhaseY + 1) % 800;
    PhaseTurn = (PhaseTurn + 1) % 250;
  }

  if (LastKey == Key::One) Toggle(LandscapeLayer);
  if (LastKey == Key::Two) Toggle(SkyLayer);
  if (LastKey == Key::Three) Toggle(TitleLayer);
  if (LastKey == Key::UpperI || LastKey == Key::LowerI) Toggle(TimingColours);

  if (!Autopilot) {
    if (LastKey == Key::Comma) Camera.VelHeading -= 8;
    if (LastKey == Key::Period) Camera.VelHeading += 8;
    if (LastKey == Key::Extended) {
      // The scan code of an extended key is taken here, so it is never
      // acted on as an ordinary key in manual mode.
      LastKey = ReadKeyByte();
      if (LastKey == Key::ScanLeft) Camera.VelX -= 2;
      if (LastKey == Key::ScanRight) Camera.VelX += 2;
      if (LastKey == Key::ScanUp) Camera.VelY -= 2;
      if (LastKey == Key::ScanDown) Camera.VelY += 2;
    }
    Camera.VelX = DampAndClamp(Camera.VelX, 4);
    Camera.VelY = DampAndClamp(Camera.VelY, 4);
    Camera.VelHeading = DampAndClamp(Camera.VelHeading, 48);
  }

  // 16-bit additions: the position and the heading wrap around.
  Camera.X = static_cast<uint16_t>(Camera.X + Camera.VelX);
  Camera.Y = static_cast<uint16_t>(Camera.Y + Camera.VelY);
  Camera.Heading = static_cast<uint16_t>(Camera.Heading + Camera.VelHeading);
}

void ReadNextKey() {
  QuitRequested = false;
  LastKey = 255;
  if (KeyAvailable()) LastKey = ReadKeyByte();
  if (LastKey == Key::Escape) QuitRequested = true;
}

void RunFrameLoop() {
  Camera.X = 128;
  Camera.Y = 128;
  Camera.Heading = 512;
  TitleLayer = LandscapeLayer = SkyLayer = Autopilot = 1;
  TimingColours = 0;

  do {
    WaitRetrace();
    TimingColour(16, 0, 16);
    if (LandscapeLayer) BuildRayTable();
    TimingColour(16, 16, 0);
    if (LandscapeLayer) CastVoxelColumns();
    TimingColour(0, 16, 16);
    if (SkyLayer) DrawSkyPlane();
    TimingColour(16, 16, 16);
    if (TitleLayer) DrawTitleStrip();
    TimingColour(0, 0, 0);

    // A key acts in the frame after the one that read it; only Esc acts at
    // once, so no frame is drawn after it.
    UpdateControls();
    ReadNextKey();
  } while (!QuitRequested);
}
